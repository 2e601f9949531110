# Helpers to declare engine modules, tests and shared deliverables.

set(VYX_ENGINE_MODULES "" CACHE INTERNAL "engine module targets")

# vyx_add_engine_module(<module> [SUBDIRS dirs...] [DEPENDS targets...] [LIBS libs...])
# A static library from src/<module>/*.cpp and src/<module>/<subdir>/*.cpp, with its headers in
# include/vyx/<module>. Headers private to the module sit beside its sources.
function(vyx_add_engine_module module)
  cmake_parse_arguments(ARG "" "" "SUBDIRS;DEPENDS;LIBS" ${ARGN})
  set(dir ${PROJECT_SOURCE_DIR}/src/${module})
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  foreach(sub ${ARG_SUBDIRS})
    file(GLOB sub_sources CONFIGURE_DEPENDS ${dir}/${sub}/*.cpp)
    list(APPEND sources ${sub_sources})
  endforeach()
  file(GLOB headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/include/vyx/${module}/*.h)
  if(NOT sources)
    # A module without sources makes no library.
    return()
  endif()
  set(target vyx_${module})
  add_library(${target} STATIC ${sources} ${headers})
  add_library(vyx::${module} ALIAS ${target})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/include)
  if(ARG_SUBDIRS)
    # Private headers that several of the module's folders share.
    target_include_directories(${target} PRIVATE ${dir})
  endif()
  target_compile_options(${target} PRIVATE ${VYX_WARNINGS})
  target_link_libraries(${target} PUBLIC ${ARG_DEPENDS} ${ARG_LIBS} Threads::Threads ${CMAKE_DL_LIBS})
  set(VYX_ENGINE_MODULES ${VYX_ENGINE_MODULES} ${target} CACHE INTERNAL "engine module targets")
endfunction()

# vyx_add_module_tests(<name> SOURCES_DIR dir [SUBDIRS dirs...] [LIBS libs...] [TIMEOUT seconds])
# One GoogleTest executable <name>_tests over dir/*.cpp and dir/<subdir>/*.cpp; each run gets a
# fresh temporary working directory from the shared test main. Each test has 120 s unless TIMEOUT
# says otherwise.
function(vyx_add_module_tests name)
  cmake_parse_arguments(ARG "" "SOURCES_DIR;TIMEOUT" "SUBDIRS;LIBS;SOURCES" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  if(NOT ARG_SOURCES_DIR)
    set(ARG_SOURCES_DIR ${CMAKE_CURRENT_SOURCE_DIR}/${name})
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${ARG_SOURCES_DIR}/*.cpp)
  foreach(sub ${ARG_SUBDIRS})
    file(GLOB sub_sources CONFIGURE_DEPENDS ${ARG_SOURCES_DIR}/${sub}/*.cpp)
    list(APPEND sources ${sub_sources})
  endforeach()
  if(NOT sources AND NOT ARG_SOURCES)
    return()
  endif()
  set(target ${name}_tests)
  add_executable(${target} ${sources} ${ARG_SOURCES})
  if(ARG_SUBDIRS)
    # Fixtures that several of the folders share sit in dir itself.
    target_include_directories(${target} PRIVATE ${ARG_SOURCES_DIR})
  endif()
  target_compile_options(${target} PRIVATE ${VYX_WARNINGS})
  target_compile_definitions(${target} PRIVATE
    VYX_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
    VYX_TEST_BINARY_DIR="${CMAKE_BINARY_DIR}")
  target_link_libraries(${target} PRIVATE vyx_test_main ${ARG_LIBS} GTest::gtest GTest::gmock)
  vyx_add_fuzz_regressions(${target} ${name})
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${ARG_TIMEOUT})
endfunction()

# vyx_fuzz_target(<target> <module>): a fuzz target of fuzz/targets.cmake.
function(vyx_fuzz_target target module)
  get_property(modules GLOBAL PROPERTY VYX_FUZZ_MODULES)
  if(NOT module IN_LIST modules)
    set_property(GLOBAL APPEND PROPERTY VYX_FUZZ_MODULES ${module})
  endif()
  set_property(GLOBAL APPEND PROPERTY VYX_FUZZ_TARGETS_${module} ${target})
endfunction()

# vyx_fuzz_sources(<module> <sources>...): helpers that the module's fuzz targets share.
function(vyx_fuzz_sources module)
  set_property(GLOBAL APPEND PROPERTY VYX_FUZZ_SOURCES_${module} ${ARGN})
endfunction()

# The fuzz targets of a module, compiled into its test program, which feeds them their seeds and
# kept inputs (fuzz/fuzz_regression_test.cpp).
function(vyx_add_fuzz_regressions target module)
  get_property(fuzz_targets GLOBAL PROPERTY VYX_FUZZ_TARGETS_${module})
  if(NOT fuzz_targets)
    return()
  endif()
  set(dir ${PROJECT_SOURCE_DIR}/fuzz)
  list(TRANSFORM fuzz_targets APPEND .cpp)
  get_property(helpers GLOBAL PROPERTY VYX_FUZZ_SOURCES_${module})
  set(sources ${fuzz_targets} ${helpers})
  list(TRANSFORM sources PREPEND ${dir}/)
  target_sources(${target} PRIVATE ${sources} ${dir}/fuzz_target.cpp ${dir}/fuzz_regression_test.cpp)
  target_include_directories(${target} PRIVATE ${dir})
  string(SUBSTRING ${module} 0 1 first)
  string(TOUPPER ${first} first)
  string(SUBSTRING ${module} 1 -1 rest)
  set(suite ${first}${rest})
  if(first MATCHES "[0-9]")
    # A suite name cannot start with a digit: the module's namespace name instead (VX3D).
    string(TOUPPER "VX${module}" suite)
  endif()
  target_compile_definitions(${target} PRIVATE VYX_FUZZ_REGRESSIONS_DIR="${dir}/regressions"
    VYX_FUZZ_SUITE=${suite}FuzzRegressionTest)
endfunction()

# vyx_add_shared(<name> SOURCES ... [LIBS ...] [EXPORTS symbols...] [OUTPUT_NAME n])
# A shared library deliverable, plug-in, stand-in or driver. With EXPORTS, a version script
# keeps every other symbol local.
function(vyx_add_shared name)
  cmake_parse_arguments(ARG "" "OUTPUT_NAME" "SOURCES;LIBS;EXPORTS" ${ARGN})
  add_library(${name} SHARED ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${VYX_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_link_options(${name} PRIVATE ${VYX_SHARED_LINK_OPTIONS})
  if(VYX_SANITIZE OR VYX_BUILD_FUZZ OR VYX_TSAN)
    # The sanitizer runtime lives in the executable.
    target_link_options(${name} PRIVATE -Wl,--allow-shlib-undefined -Wl,-z,undefs)
  endif()
  # Drivers and libraries loaded by bare name come from the loading library's run path.
  set_target_properties(${name} PROPERTIES BUILD_RPATH "${VYX_BUILD_RUN_PATH}" INSTALL_RPATH "$ORIGIN")
  if(ARG_OUTPUT_NAME)
    set_target_properties(${name} PROPERTIES OUTPUT_NAME ${ARG_OUTPUT_NAME} PREFIX "")
  endif()
  if(ARG_EXPORTS)
    set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}.map)
    list(JOIN ARG_EXPORTS "; " syms)
    file(WRITE ${script} "{ global: ${syms}; local: *; };\n")
    target_link_options(${name} PRIVATE -Wl,--version-script=${script})
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${script})
  endif()
endfunction()

# vyx_install_libraries(<target>... [LINKS names...]): shared libraries into lib/, beside the
# libraries that load them; each LINKS name a link to the first target's file there.
function(vyx_install_libraries)
  cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
  install(TARGETS ${ARG_UNPARSED_ARGUMENTS} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  list(GET ARG_UNPARSED_ARGUMENTS 0 first)
  foreach(link IN LISTS ARG_LINKS)
    # The link replaces a link or file of an earlier install, and one it cannot make fails the
    # install; it joins the manifest, as the files installed do. Quoted: a prefix may hold a ";".
    install(CODE "set(link \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/${link}\")
      file(REMOVE \"\$ENV{DESTDIR}\${link}\")
      file(CREATE_LINK $<TARGET_FILE_NAME:${first}> \"\$ENV{DESTDIR}\${link}\" SYMBOLIC)
      list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${link}\")")
  endforeach()
endfunction()
