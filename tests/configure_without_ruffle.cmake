# Configures the project without Ruffle's files: that fails and names the set-up command and the
# way to build without Flash; with -DKORVANE_FLASH=OFF it configures, saying Flash is off.
#   cmake -DSOURCE=<project> -DWORK=<scratch folder> -P configure_without_ruffle.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/no-ruffle)
set(common -S ${SOURCE} -G Ninja -DKORVANE_RUFFLE_DIR=${WORK}/no-ruffle -DKORVANE_BUILD_BENCHMARKS=OFF)

execute_process(COMMAND ${CMAKE_COMMAND} ${common} -B ${WORK}/with-flash -DKORVANE_BUILD_TESTS=OFF
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(result EQUAL 0)
  message(FATAL_ERROR "configuring without Ruffle succeeded; Flash would be dropped silently")
endif()
foreach(expected "scripts/setup.sh" "-DKORVANE_FLASH=OFF")
  string(FIND "${out}${err}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the failure does not name \"${expected}\":\n${err}")
  endif()
endforeach()

execute_process(COMMAND ${CMAKE_COMMAND} ${common} -B ${WORK}/without-flash -DKORVANE_FLASH=OFF
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "configuring with -DKORVANE_FLASH=OFF failed:\n${err}")
endif()
string(FIND "${out}" "Flash is off" at)
if(at EQUAL -1)
  message(FATAL_ERROR "configuring with -DKORVANE_FLASH=OFF does not say Flash is off:\n${out}")
endif()
file(REMOVE_RECURSE ${WORK})
message(STATUS "without Ruffle: configuring fails and says how to get it; with KORVANE_FLASH=OFF it says Flash is off")
