// The Python function behind the `tarnel` command: the whole command line as one call.

#include "cli/cli.hpp"
#include "module/binding.hpp"

namespace tarnel::py {

// stdin: the bytes an input "-" reads, which the caller read from its standard input; the
// module never reads the process's streams itself.
TARNEL_FUNCTION(cli_run, "cli_run(args, stdin=None)") {
    auto list = args.text_list(0);
    const std::optional<std::string_view> input = args.opt_bytes(1);
    const CliOutcome outcome =
        unlocked([&] { return tarnel::cli_run(std::move(list), input); });
    return to_py_tuple(
        {PyLong_FromLong(outcome.exit_code), to_py(outcome.out), to_py(outcome.err)});
}

}  // namespace tarnel::py
