# Chip emulator tests: raw command APDUs against sim::Chip, checked with libgcrypt.
if(WIN32)
  # Wine sees the host's file system as drive Z:.
  set(SIM_CHIP_CARD_KEYS "Z:${PROJECT_SOURCE_DIR}/tests/data/card-keys.conf")
else()
  set(SIM_CHIP_CARD_KEYS "${PROJECT_SOURCE_DIR}/tests/data/card-keys.conf")
endif()
add_unit_test(sim_chip_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/chip_test.cpp LIBS simchip)
target_compile_definitions(sim_chip_test PRIVATE SIM_CARD_KEYS_CONF="${SIM_CHIP_CARD_KEYS}")
