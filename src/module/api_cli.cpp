// The Python function behind the `tarnel` command: the whole command line as one call.

#include "cli/cli.hpp"
#include "module/binding.hpp"

namespace tarnel::py {

TARNEL_FUNCTION(cli_run, "cli_run(args)") {
    auto list = args.text_list(0);
    const CliOutcome outcome = unlocked([&] { return tarnel::cli_run(std::move(list)); });
    return to_py_tuple(
        {PyLong_FromLong(outcome.exit_code), to_py(outcome.out), to_py(outcome.err)});
}

}  // namespace tarnel::py
