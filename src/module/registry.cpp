// The order of the module's functions: area by area, each area's rows in their own order.

#include "module/registry.hpp"

namespace tarnel::py {

PyMethodDef* module_functions() {
    static PyMethodDef* const definitions = define_functions({
        path_functions(),
        transform_functions(),
        matrix_functions(),
        shape_functions(),
        measure_functions(),
        document_measure_functions(),
        optimize_functions(),
        report_functions(),
        convert_functions(),
        trace_functions(),
        centerline_functions(),
        cli_functions(),
    });
    return definitions;
}

}  // namespace tarnel::py
