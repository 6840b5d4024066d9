# Run by CTest with cmake -P: builds and installs the project into a fresh
# prefix, checks what landed there, then builds and runs the consumer project
# (its own program and the README's example) against the install and again
# with the sources as a subproject.
#   -DSOURCE_DIR=  the project's sources      -DWORK_DIR=  scratch directory
#   -DCONSUMER_DIR= tests/consumer            -DCXX_COMPILER= -DGENERATOR=
cmake_minimum_required(VERSION 3.21)

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
set(common -G ${GENERATOR} -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_BUILD_TYPE=Release)

function(run)
  execute_process(COMMAND ${ARGN} COMMAND_ERROR_IS_FATAL ANY)
endfunction()

run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/project ${common}
    -DQUORVEL_BUILD_TESTS=OFF -DCMAKE_INSTALL_PREFIX=${prefix})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/project -j 2)
run(${CMAKE_COMMAND} --install ${WORK_DIR}/project)

foreach(expected bin/quorvel bin/quorvel-scope include/vellumar/bmp.h
    share/man/man1/quorvel.1 share/man/man1/quorvel-scope.1)
  if(NOT EXISTS ${prefix}/${expected})
    message(FATAL_ERROR "not installed: ${expected}")
  endif()
endforeach()
# The library directory is lib, lib64 or a multiarch one, depending on the host.
foreach(expected libvellumar.a VellumarConfig.cmake VellumarConfigVersion.cmake VellumarTargets.cmake)
  file(GLOB_RECURSE found ${prefix}/lib*/${expected})
  if(NOT found)
    message(FATAL_ERROR "not installed: ${expected}")
  endif()
endforeach()
file(GLOB installed_headers RELATIVE ${prefix}/include/vellumar ${prefix}/include/vellumar/*)
if(NOT installed_headers STREQUAL "bmp.h")
  message(FATAL_ERROR "installed headers beyond the public one: ${installed_headers}")
endif()
run(${prefix}/bin/quorvel-scope --help OUTPUT_QUIET)

run(${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/installed ${common} -DCMAKE_PREFIX_PATH=${prefix})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/installed)
run(${WORK_DIR}/installed/consumer ${WORK_DIR}/installed.bmp)
run(${WORK_DIR}/installed/readme_example)

run(${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/subproject ${common} -DVELLUMAR_SOURCE_DIR=${SOURCE_DIR})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/subproject -j 2)
run(${WORK_DIR}/subproject/consumer ${WORK_DIR}/subproject.bmp)
run(${WORK_DIR}/subproject/readme_example)
