# cmake -DEXE=<program> -P grant_capture.cmake
# Grants the program the two capabilities raw Ethernet needs, so that it can
# run as a plain user. Only root (or a holder of cap_setfcap) may do so, and
# only on a file system with extended attributes; otherwise the build goes on
# and says what to run.
find_program(SETCAP setcap PATHS /usr/sbin /sbin)
set(grant "sudo setcap cap_net_raw,cap_net_admin+ep ${EXE}")
if(NOT SETCAP)
  message(STATUS "setcap not found (package libcap2-bin): the monitor needs root or: ${grant}")
  return()
endif()
execute_process(COMMAND ${SETCAP} cap_net_raw,cap_net_admin+ep ${EXE}
                RESULT_VARIABLE result ERROR_VARIABLE error OUTPUT_QUIET)
if(NOT result EQUAL 0)
  string(STRIP "${error}" error)
  message(STATUS "Capabilities not granted (${error}): the monitor needs root or: ${grant}")
endif()
