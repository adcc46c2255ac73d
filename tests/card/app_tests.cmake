# Tests of the card application layer, included by tests/card/CMakeLists.txt.
set(app_test_data "${PROJECT_SOURCE_DIR}/tests/data")
if(WIN32)
  # The test programs run under Wine, where the Unix root is drive Z:.
  set(app_test_data "Z:${app_test_data}")
endif()

add_library(card_app_test_support STATIC ${CMAKE_CURRENT_LIST_DIR}/app_test_support.cpp)
target_include_directories(card_app_test_support PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_compile_definitions(card_app_test_support PRIVATE APP_TEST_DATA_DIR="${app_test_data}")
target_link_libraries(card_app_test_support PUBLIC simchip)

add_variant_test(card_app_commands
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_commands_test.cpp ${CMAKE_CURRENT_LIST_DIR}/container_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/app_settings_test.cpp
  VARIANT_DEPS card
  LIBS card_test_support card_app_test_support ZLIB::ZLIB)

# Whole flows against the simulated chip, driven in-process through a transport of our own.
set(app_chip_openssl)
if(NOT WIN32)
  find_package(OpenSSL REQUIRED)
  set(app_chip_openssl OpenSSL::Crypto)
endif()
add_variant_test(card_app_chip
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_chip_flow_test.cpp ${CMAKE_CURRENT_LIST_DIR}/app_chip_transport.cpp
  VARIANT_DEPS card
  LIBS card_app_test_support simchip ZLIB::ZLIB ${app_chip_openssl})
if(NOT WIN32)
  foreach(v ${TOKEN_VARIANTS})
    target_compile_definitions(card_app_chip_${v} PRIVATE APP_TEST_OPENSSL)
  endforeach()
endif()
