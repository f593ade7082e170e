# Builds TARGET and expects it to fail with WANT in the compiler's words;
# builds KEPT first, the same source without the fault, which must pass, so
# the failure is the one looked for and not a broken test file.
foreach(var BUILD_DIR KEPT TARGET WANT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "expect_compile_error.cmake needs -D${var}=...")
  endif()
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${KEPT}
                RESULT_VARIABLE kept_rc OUTPUT_VARIABLE kept_out ERROR_VARIABLE kept_out)
if(NOT kept_rc EQUAL 0)
  message(FATAL_ERROR "${KEPT} should build but failed:\n${kept_out}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${TARGET}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(rc EQUAL 0)
  message(FATAL_ERROR "${TARGET} built, but it should not:\n${out}")
endif()
string(FIND "${out}" "${WANT}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${TARGET} failed, but not with \"${WANT}\":\n${out}")
endif()
message(STATUS "${TARGET} is refused: ${WANT}")
