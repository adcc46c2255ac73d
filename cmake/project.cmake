# The two token deliverables share the crypto and card libraries but differ in small, listed ways.
# Each such library is built once per deliverable against profile/<deliverable>/variant.h.
set(TOKEN_VARIANTS tollvane skelwick)

# add_variant_library(<name> SOURCES ... [VARIANT_DEPS <variant libraries>] [LIBS <plain libraries>])
# makes <name>_tollvane and <name>_skelwick.
function(add_variant_library name)
  cmake_parse_arguments(A "" "" "SOURCES;VARIANT_DEPS;LIBS" ${ARGN})
  foreach(v ${TOKEN_VARIANTS})
    add_library(${name}_${v} STATIC ${A_SOURCES})
    target_include_directories(${name}_${v} PUBLIC ${PROJECT_SOURCE_DIR}
                                                   ${PROJECT_SOURCE_DIR}/profile/${v})
    foreach(dep ${A_VARIANT_DEPS})
      target_link_libraries(${name}_${v} PUBLIC ${dep}_${v})
    endforeach()
    target_link_libraries(${name}_${v} PUBLIC ${A_LIBS})
  endforeach()
endfunction()

# test_temp_folder(<test>): natively the shared device table and the named objects are files in
# TMPDIR, so each test gets a folder of its own (under Wine each test program has a prefix of its
# own, and so its own temporary folder and named objects).
function(test_temp_folder test)
  if(NOT WIN32)
    set(dir ${CMAKE_CURRENT_BINARY_DIR}/tmp/${test})
    file(MAKE_DIRECTORY ${dir})
    set_tests_properties(${test} PROPERTIES ENVIRONMENT_MODIFICATION TMPDIR=set:${dir})
  endif()
endfunction()

# add_unit_test(<name> SOURCES ... [LIBS ...]): one GoogleTest program, one CTest entry.
function(add_unit_test name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${A_LIBS} gtest gmock gtest_main)
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  test_temp_folder(${name})
endfunction()

# add_variant_test(<name> SOURCES ... [VARIANT_DEPS ...] [LIBS ...]): the same test program built
# against each deliverable's variant, as <name>_tollvane and <name>_skelwick.
function(add_variant_test name)
  cmake_parse_arguments(A "" "" "SOURCES;VARIANT_DEPS;LIBS" ${ARGN})
  foreach(v ${TOKEN_VARIANTS})
    set(libs ${A_LIBS})
    foreach(dep ${A_VARIANT_DEPS})
      list(APPEND libs ${dep}_${v})
    endforeach()
    add_unit_test(${name}_${v} SOURCES ${A_SOURCES} LIBS ${libs})
  endforeach()
endfunction()

# link_module_runtime(<dir>): every shared library made under <dir> takes the module_runtime
# objects, so that the runtime linked into it needs no winpthreads, which keeps a TLS index,
# handles and memory of the host's process each time a module is loaded and freed.
function(link_module_runtime dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
      target_link_libraries(${t} PRIVATE module_runtime)
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(d ${subdirs})
    link_module_runtime(${d})
  endforeach()
endfunction()
