// The Python function behind the `tarnel` command: the whole command line as one call.

#include "cli/cli.hpp"
#include "module/binding.hpp"
#include "module/docs.hpp"
#include "module/registry.hpp"

namespace tarnel::py {
namespace {

// stdin: the bytes an input "-" reads, which the caller read from its standard input; the
// module never reads the process's streams itself.
PyObject* cli_run(Args& args) {
    auto list = args.text_list(0);
    const std::optional<std::string_view> input = args.opt_bytes(1);
    const CliOutcome outcome = unlocked([&] { return tarnel::cli_run(std::move(list), input); });
    return to_py_tuple(
        {PyLong_FromLong(outcome.exit_code), to_py(outcome.out), to_py(outcome.err)});
}

}  // namespace

std::span<const Function> cli_functions() {
    static const Function table[] = {
        TARNEL_FUNCTION(
            cli_run, "(args, stdin=None)",
            "Runs the tarnel command line without touching the process's streams.\n\n"
            "Args:\n    args: the arguments (a list of str, without the program name), as in\n"
            "        [\"path\", \"--path\", \"M0 0 L10 0\", \"--op\", \"reverse\"].\n"
            "    stdin: the bytes an input named \"-\" reads (None: such an input has none).\n\n"
            "Returns:\n    (exit code, standard output text, standard error text)."),
    };
    return table;
}

}  // namespace tarnel::py
