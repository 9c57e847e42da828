# Tests of the JavaScript package, run by ctest when emscripten and Node are
# installed: a fixture builds the WebAssembly part (in a folder of this build
# tree; js/build.sh writes the package files to js/dist), then Node's test
# runner runs each test file. Without the tools one test reports the skip.
find_program(RUVO_EMCMAKE emcmake)
find_program(RUVO_NODE node)
if(NOT RUVO_EMCMAKE OR NOT RUVO_NODE)
  add_test(NAME js_package COMMAND sh -c
    "echo 'emscripten (emcmake) or node not found: the JavaScript package is not built or tested'; exit 77")
  set_tests_properties(js_package PROPERTIES SKIP_RETURN_CODE 77)
  return()
endif()

add_test(NAME js_build COMMAND ${CMAKE_CURRENT_LIST_DIR}/build.sh ${CMAKE_BINARY_DIR}/wasm)
set_tests_properties(js_build PROPERTIES FIXTURES_SETUP ruvo_wasm TIMEOUT 1200)
foreach(name conformance extensions api corpus browser)
  add_test(NAME js_${name} COMMAND ${RUVO_NODE} --test ${CMAKE_CURRENT_LIST_DIR}/test/${name}.test.js)
  set_tests_properties(js_${name} PROPERTIES
    FIXTURES_REQUIRED ruvo_wasm
    TIMEOUT 1800
    ENVIRONMENT "RUVO_CLI=$<TARGET_FILE:ruvo-oxa-cli>;RUVO_CORPUS_DIR=${RUVO_CORPUS_DIR};RUVO_TEST_ARTEFACTS=${CMAKE_BINARY_DIR}/js-artefacts")
endforeach()
# A whole file skipped (no corpus, no chromium) shows as skipped.
set_tests_properties(js_corpus js_browser PROPERTIES SKIP_REGULAR_EXPRESSION "# skipped [1-9]")
