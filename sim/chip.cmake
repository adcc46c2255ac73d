# The chip emulator. It computes with libgcrypt, never with the project's crypto/, so a fault
# there cannot hide by being mirrored here; its random bytes come from the platform's system source.
add_library(simchip STATIC ${CMAKE_CURRENT_LIST_DIR}/chip.cpp ${CMAKE_CURRENT_LIST_DIR}/chip_keys.cpp)
target_include_directories(simchip PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(simchip PUBLIC platform)
if(WIN32)
  find_library(SIMCHIP_GCRYPT NAMES libgcrypt.a REQUIRED)
  find_library(SIMCHIP_GPG_ERROR NAMES libgpg-error.a REQUIRED)
  target_link_libraries(simchip PUBLIC ${SIMCHIP_GCRYPT} ${SIMCHIP_GPG_ERROR} ws2_32)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(SIMCHIP_GCRYPT REQUIRED IMPORTED_TARGET libgcrypt)
  target_link_libraries(simchip PUBLIC PkgConfig::SIMCHIP_GCRYPT)
endif()
