/*
 * Turns a library error code into a C++ exception that pybind11 carries to Python, so callers
 * never regain control.
 */
#include "failure.h"

#include <pybind11/pybind11.h>

#include <string>

namespace py = pybind11;

namespace ruvo_py {

void raise_failure(ruvo_error error) {
  if (error == RUVO_ERROR_TOO_LARGE)
    throw py::value_error(std::string("the document is too large: ") + ruvo_error_message(error));
  // error_already_set picks up the pending Python error, so that is set first.
  PyErr_SetString(PyExc_MemoryError, ruvo_error_message(error));
  throw py::error_already_set();
}

}  // namespace ruvo_py
