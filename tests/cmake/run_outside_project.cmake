# cmake -P: configure, build and run the outside project (see CMakeLists.txt).
function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status}):\n${out}\n${err}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()

set(launcher "")
if(LAUNCHER)
  set(launcher "-DCMAKE_CXX_COMPILER_LAUNCHER=${LAUNCHER}" "-DCMAKE_C_COMPILER_LAUNCHER=${LAUNCHER}")
endif()
run("configuring" "${CMAKE_COMMAND}" -S "${PROJECT_DIR}" -B "${BUILD_DIR}" -G "${GENERATOR}"
  -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_COMPILER=${COMPILER}" "-DCMAKE_C_COMPILER=${C_COMPILER}"
  "-DVARNOK_CHECKOUT=${CHECKOUT}" ${launcher})
run("building" "${CMAKE_COMMAND}" --build "${BUILD_DIR}" --target outside_chart_tool --parallel 4)
run("running" "${BUILD_DIR}/outside_chart_tool" "| Dm7 G7 | Cmaj7 ||")
foreach(expected "^\\{\"version\":2," "\"quality\":\"minor7\"" "\"quality\":\"maj7\"" "\"barline\":\"double\"")
  if(NOT output MATCHES "${expected}")
    message(FATAL_ERROR "unexpected chart (no ${expected}): ${output}")
  endif()
endforeach()
# Only the model and what it needs were built: no program, no window code.
if(EXISTS "${BUILD_DIR}/varnok/src/bin/varnok" OR EXISTS "${BUILD_DIR}/varnok/src/ui/libvarnok_ui.a")
  message(FATAL_ERROR "the outside build made more than the model")
endif()
message(STATUS "outside project: ${output}")
