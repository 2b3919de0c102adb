# The network transport (IPMI 2.0 RMCP+ over UDP), Linux only: the packets,
# the session, the crypto wrappers over mbedTLS's libmbedcrypto (linked
# statically), the socket; its tests, its fuzz target.
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
  return()
endif()

find_path(MBEDTLS_INCLUDE_DIR mbedtls/md.h)
find_library(MBEDCRYPTO_STATIC NAMES libmbedcrypto.a)
if(NOT MBEDTLS_INCLUDE_DIR OR NOT MBEDCRYPTO_STATIC)
  # The tool's table holds the network transport: .ci/deps.sh installs it.
  message(FATAL_ERROR "libmbedcrypto.a or its headers are missing (Debian: libmbedtls-dev); "
                      "the network transport needs them")
endif()

add_library(vudarido_lan STATIC
  src/transports/lan/lan_crypto.cpp
  src/transports/lan/lan_transport.cpp
  src/transports/lan/rmcp_packet.cpp
  src/transports/lan/rmcp_session.cpp
  src/transports/ipmb/ipmb_frame.cpp
  src/platform/linux/lan_secret.cpp
  src/platform/linux/network.cpp)
target_include_directories(vudarido_lan PUBLIC src)
target_include_directories(vudarido_lan SYSTEM PRIVATE ${MBEDTLS_INCLUDE_DIR})
target_compile_options(vudarido_lan PRIVATE -fno-exceptions -fno-rtti)
target_link_libraries(vudarido_lan PUBLIC ${MBEDCRYPTO_STATIC})
# The Linux build's transport table (src/transports/lan/transport_lan.cpp) holds its entry.
target_link_libraries(vudarido_core PUBLIC vudarido_lan)

if(VUDARIDO_TESTS)
  # The network options of the command line, whole runs over the network
  # and --trace of the session (against the test responder), with the tool's
  # other whole runs.
  find_package(Threads REQUIRED)
  target_sources(vudarido_tests PRIVATE tests/lan_command_line_test.cpp tests/lan_run_test.cpp
                                        tests/lan_trace_test.cpp tests/lan_responder.cpp)
  target_link_libraries(vudarido_tests PRIVATE Threads::Threads)
  add_executable(vudarido_lan_tests
    tests/lan_crypto_test.cpp
    tests/lan_packet_test.cpp
    tests/lan_session_test.cpp
    tests/lan_responder.cpp)
  target_link_libraries(vudarido_lan_tests PRIVATE vudarido_lan GTest::gtest GTest::gtest_main
                                                   Threads::Threads)
  gtest_discover_tests(vudarido_lan_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS lan)

  # ipmitool as an independent client of the test responder (suite 17 and 3).
  add_executable(lan_responder_main tests/lan_responder_main.cpp tests/lan_responder.cpp)
  target_link_libraries(lan_responder_main PRIVATE vudarido_lan Threads::Threads)

  # Session set-up and a bare save, for bench/lan_bench.py.
  add_executable(lan_session_bench bench/lan_session_bench.cpp)
  target_link_libraries(lan_session_bench PRIVATE vudarido_lan)

  # The module against OpenIPMI's ipmi_sim on loopback (77: ipmi_sim or
  # ipmitool is missing).
  add_executable(vudarido_lan_sim_tests tests/lan_ipmi_sim_test.cpp)
  target_link_libraries(vudarido_lan_sim_tests PRIVATE vudarido_lan GTest::gtest
                                                       GTest::gtest_main)
  find_package(Python3 COMPONENTS Interpreter)
  if(Python3_Interpreter_FOUND)
    add_test(NAME lan.ipmi_sim
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/e2e/lan/run_sim_test.py
                     --driver $<TARGET_FILE:vudarido_lan_sim_tests>
                     --work ${CMAKE_CURRENT_BINARY_DIR}/lan-sim)
    add_test(NAME lan.ipmitool_peer
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/e2e/lan/run_ipmitool_peer.py
                     --responder $<TARGET_FILE:lan_responder_main>)
    # The built tool over the network, against ipmi_sim and the responder.
    add_test(NAME lan.cli
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/e2e/lan/run_cli_test.py
                     --tool $<TARGET_FILE:vudarido>
                     --responder $<TARGET_FILE:lan_responder_main>
                     --work ${CMAKE_CURRENT_BINARY_DIR}/lan-cli)
    # --list and --all against the box (ipmi_sim, two controllers), ipmitool as the peer.
    add_test(NAME lan.box
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/e2e/lan/run_box_test.py
                     --tool $<TARGET_FILE:vudarido> --responder $<TARGET_FILE:lan_responder_main>
                     --work ${CMAKE_CURRENT_BINARY_DIR}/lan-box)
    # -t/-b against the box, ipmitool the peer.
    add_test(NAME lan.bridge
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/e2e/lan/run_bridge_test.py
                     --tool $<TARGET_FILE:vudarido> --work ${CMAKE_CURRENT_BINARY_DIR}/lan-bridge)
    # Runs side by side on one ipmi_sim: edits in one piece, saves beside updates.
    add_test(NAME lan.concurrent
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/e2e/lan/run_concurrent_test.py
                     --tool $<TARGET_FILE:vudarido> --pairs 10
                     --work ${CMAKE_CURRENT_BINARY_DIR}/lan-concurrent)
    set_tests_properties(lan.ipmi_sim lan.ipmitool_peer lan.cli lan.box lan.bridge lan.concurrent
                         PROPERTIES LABELS lan SKIP_RETURN_CODE 77 TIMEOUT 300)
  endif()
endif()

if(VUDARIDO_FUZZ)
  # Bounded runs from their seed corpora, beside the targets of fuzz/: the
  # packet parser, the session in an opened session against answers of every
  # kind, and the login against an honest BMC and answers of every kind.
  vudarido_fuzz_target(rmcp_packet fuzz/rmcp_packet_fuzz.cpp
                       ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/rmcp_packet vudarido_lan)
  vudarido_fuzz_target(rmcp_session fuzz/rmcp_session_fuzz.cpp
                       ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/rmcp_session vudarido_lan)
  vudarido_fuzz_target(rmcp_login fuzz/rmcp_login_fuzz.cpp
                       ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/rmcp_login vudarido_lan)
endif()
