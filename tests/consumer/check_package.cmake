# Run by CTest with cmake -P: builds and installs the project into a fresh
# prefix, static and then shared, and checks what landed there. Against each
# install it builds and runs the consumer project (its own program and the
# README's example) through CMake's package, and both programs again through
# pkg-config with the README's g++ line; then once more with the sources as a
# subproject.
#   -DSOURCE_DIR=  the project's sources      -DWORK_DIR=  scratch directory
#   -DCONSUMER_DIR= tests/consumer            -DCXX_COMPILER= -DGENERATOR=
cmake_minimum_required(VERSION 3.21)

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
set(common -G ${GENERATOR} -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_BUILD_TYPE=Release)

find_program(PKG_CONFIG NAMES pkg-config pkgconf)
find_program(READELF readelf)
find_program(NM nm)
foreach(program PKG_CONFIG READELF NM)
  if(NOT ${program})
    message(FATAL_ERROR "the package test needs ${program} (Debian: apt-get install pkgconf binutils)")
  endif()
endforeach()

function(run)
  execute_process(COMMAND ${ARGN} COMMAND_ERROR_IS_FATAL ANY)
endfunction()

# The one file under prefix whose name is `name`, in whichever library directory.
function(find_installed prefix name result)
  file(GLOB_RECURSE found ${prefix}/lib*/${name})
  if(NOT found)
    message(FATAL_ERROR "not installed: ${name}")
  endif()
  list(GET found 0 first)
  set(${result} ${first} PARENT_SCOPE)
endfunction()

# The libraries a program needs at run time, as the dynamic section lists them.
function(needed_libraries program result)
  execute_process(COMMAND ${READELF} -d ${program} OUTPUT_VARIABLE dynamic COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL "Shared library: \\[[^]]*\\]" needed "${dynamic}")
  set(${result} "${needed}" PARENT_SCOPE)
endfunction()

function(expect_linked program shared)
  needed_libraries(${program} needed)
  string(FIND "${needed}" "libvellumar.so.${abi}" at)
  if(shared AND at EQUAL -1)
    message(FATAL_ERROR "${program} does not use the shared library: ${needed}")
  elseif(NOT shared AND NOT at EQUAL -1)
    message(FATAL_ERROR "${program} uses a shared library where the static one was installed")
  endif()
endfunction()

# The ABI number bmp.h gives, which the shared library's SONAME must carry.
file(STRINGS ${SOURCE_DIR}/bitmap/include/vellumar/bmp.h abi_line REGEX "^#define VELLUMAR_ABI_VERSION [0-9]+$")
if(NOT abi_line MATCHES "([0-9]+)$")
  message(FATAL_ERROR "no VELLUMAR_ABI_VERSION in bmp.h")
endif()
set(abi ${CMAKE_MATCH_1})

# The README's g++ line for the example, as it stands there.
file(READ ${CONSUMER_DIR}/../../README.md readme)
string(REGEX MATCH "\n    (g\\+\\+ [^\n]*example\\.cpp [^\n]*\\$\\(pkg-config --cflags --libs vellumar\\)[^\n]*)\n" found "${readme}")
if(NOT found)
  message(FATAL_ERROR "README.md: no indented line 'g++ ... example.cpp ... $(pkg-config --cflags --libs vellumar) ...'")
endif()
set(readme_gxx_line "${CMAKE_MATCH_1}")

foreach(variant static shared)
  set(shared OFF)
  if(variant STREQUAL "shared")
    set(shared ON)
  endif()
  set(work ${WORK_DIR}/${variant})
  set(prefix ${work}/prefix)
  run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${work}/project ${common} -DBUILD_SHARED_LIBS=${shared}
      -DQUORVEL_BUILD_TESTS=OFF -DCMAKE_INSTALL_PREFIX=${prefix})
  run(${CMAKE_COMMAND} --build ${work}/project -j 2)
  run(${CMAKE_COMMAND} --install ${work}/project)

  foreach(expected bin/quorvel bin/quorvel-scope include/vellumar/bmp.h
      share/man/man1/quorvel.1 share/man/man1/quorvel-scope.1)
    if(NOT EXISTS ${prefix}/${expected})
      message(FATAL_ERROR "${variant}: not installed: ${expected}")
    endif()
  endforeach()
  # The library directory is lib, lib64 or a multiarch one, depending on the host.
  foreach(expected VellumarConfig.cmake VellumarConfigVersion.cmake VellumarTargets.cmake vellumar.pc)
    find_installed(${prefix} ${expected} ignored)
  endforeach()
  file(GLOB installed_headers RELATIVE ${prefix}/include/vellumar ${prefix}/include/vellumar/*)
  if(NOT installed_headers STREQUAL "bmp.h")
    message(FATAL_ERROR "installed headers beyond the public one: ${installed_headers}")
  endif()
  # The installed tools run, finding a shared library where they lie.
  run(${prefix}/bin/quorvel-scope --help OUTPUT_QUIET)
  expect_linked(${prefix}/bin/quorvel ${shared})

  if(shared)
    find_installed(${prefix} libvellumar.so.${abi} library)
    execute_process(COMMAND ${READELF} -d ${library} OUTPUT_VARIABLE dynamic COMMAND_ERROR_IS_FATAL ANY)
    if(NOT dynamic MATCHES "Library soname: \\[libvellumar\\.so\\.${abi}\\]")
      message(FATAL_ERROR "libvellumar's SONAME is not libvellumar.so.${abi}")
    endif()
    # Only the API is visible: every symbol the library defines is one of
    # namespace vellumar, and none of its internals.
    execute_process(COMMAND ${NM} -D -C --defined-only ${library} OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
    string(REPLACE "\n" ";" symbols "${symbols}")
    set(api_seen OFF)
    foreach(symbol IN LISTS symbols)
      if(symbol MATCHES "^[0-9a-f]+ [TDBR] (.*)$")
        set(name "${CMAKE_MATCH_1}")
        if(NOT name MATCHES "^vellumar::" OR name MATCHES "vellumar::detail|anonymous namespace")
          message(FATAL_ERROR "libvellumar.so shows more than the API: ${name}")
        endif()
        if(name MATCHES "^vellumar::readBmpInfo")
          set(api_seen ON)
        endif()
      endif()
    endforeach()
    if(NOT api_seen)
      message(FATAL_ERROR "libvellumar.so does not show readBmpInfo")
    endif()
    find_installed(${prefix} libvellumar.so.${abi} library)
    get_filename_component(libdir ${library} DIRECTORY)
    set(run_environment ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${libdir})
  else()
    find_installed(${prefix} libvellumar.a ignored)
    set(run_environment)
  endif()

  # Through CMake's package.
  run(${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${work}/cmake ${common} -DCMAKE_PREFIX_PATH=${prefix})
  run(${CMAKE_COMMAND} --build ${work}/cmake)
  expect_linked(${work}/cmake/consumer ${shared})
  run(${work}/cmake/consumer ${work}/cmake.bmp)
  run(${work}/cmake/readme_example)

  # Through pkg-config, with the README's line as it stands there. A shared
  # library outside the system's folders is found through LD_LIBRARY_PATH.
  find_installed(${prefix} vellumar.pc pc_file)
  get_filename_component(pc_dir ${pc_file} DIRECTORY)
  set(ENV{PKG_CONFIG_PATH} ${pc_dir})
  file(MAKE_DIRECTORY ${work}/pkg-config)
  file(COPY_FILE ${work}/cmake/readme_example.cpp ${work}/pkg-config/example.cpp)
  file(COPY_FILE ${CONSUMER_DIR}/main.cpp ${work}/pkg-config/consumer.cpp)
  execute_process(COMMAND sh -c "${readme_gxx_line}" WORKING_DIRECTORY ${work}/pkg-config COMMAND_ERROR_IS_FATAL ANY)
  string(REPLACE "example" "consumer" consumer_line "${readme_gxx_line}")
  execute_process(COMMAND sh -c "${consumer_line}" WORKING_DIRECTORY ${work}/pkg-config COMMAND_ERROR_IS_FATAL ANY)
  expect_linked(${work}/pkg-config/example ${shared})
  run(${run_environment} ${work}/pkg-config/example)
  run(${run_environment} ${work}/pkg-config/consumer ${work}/pkg-config.bmp)
  # A program built as C++23 stays C++23: the package's flags name no
  # standard that would come after its own and lower it.
  execute_process(
    COMMAND sh -c "g++ -std=c++23 -DCONSUMER_EXPECTS_CXX23 consumer.cpp $(pkg-config --cflags --libs vellumar) -o consumer23"
    WORKING_DIRECTORY ${work}/pkg-config COMMAND_ERROR_IS_FATAL ANY)
  run(${run_environment} ${work}/pkg-config/consumer23 ${work}/pkg-config-23.bmp)
endforeach()

run(${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/subproject ${common} -DVELLUMAR_SOURCE_DIR=${SOURCE_DIR})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/subproject -j 2)
run(${WORK_DIR}/subproject/consumer ${WORK_DIR}/subproject.bmp)
run(${WORK_DIR}/subproject/readme_example)
