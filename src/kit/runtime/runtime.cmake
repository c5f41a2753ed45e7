# The kits' runtimes: C files that `varnel kit` writes as they are, kept here as real C so
# that compilers and editors see them (tests/runtime builds each with -Werror). At build time
# they become string constants of the varnel tools (cmake/embed_files.cmake), named here:
# one line per file, the C++ name then the path under this folder. A new runtime file is one
# more line here and an `extern const char` in kit/kit.h.
set(VARNEL_KIT_RUNTIME_FILES
  HostMainText host/main.c   # the PC kit's main.c: the stimulus player and trace writer
  HostPeripheralsText host/peripherals.c  # the PC kit's peripherals, as varnel sim models them
  HostModbusTcpText host/modbus_tcp.c  # the PC kit's Modbus TCP server on libmodbus
  HostModbusTcpHeaderText host/modbus_tcp.h
  ModbusSlaveText modbus/modbus_slave.c  # the Modbus request handler of both kits
  ModbusSlaveHeaderText modbus/modbus_slave.h
  ModbusRtuText modbus/modbus_rtu.c      # the chip's RTU framing and CRC
  ModbusRtuHeaderText modbus/modbus_rtu.h
  AvrMainText  avr/main.c    # the AVR kit's main.c: one scan per Timer1 tick
  AvrTickText  avr/tick.h    # the AVR kit's tick.h: Timer1's prescaler and TOP from F_CPU
  AvrFirmwareMainText avr/firmware_main.c  # main.c around the firmware back end: tick, watchdog, scan
  AvrPlcHeaderText    avr/plc.h            # plc.h: the runtime's interface
  AvrAdcText          avr/adc.c            # adc.c: READ_ADC's readings before the scan
  AvrUartText         avr/uart.c           # uart.c: the USART at BAUD=
  AvrEepromText       avr/eeprom.c         # eeprom.c: PERSIST in the simulator's layout
  AvrPwmText          avr/pwm.c            # pwm.c: SET_PWM on OC2
  AvrUserText         avr/user.c           # user.c: the user's hooks, written once
  AvrModbusSerialText avr/modbus_serial.c  # modbus_serial.c: the RTU slave on the USART (--modbus)
  PicMainText         pic/main.inc         # the PIC kit's main loop: tick, watchdog, scan
  PicUartText         pic/uart.inc         # uart.inc: the USART at BAUD=
  PicEepromText       pic/eeprom.inc       # eeprom.inc: PERSIST in the simulator's layout
  PicUserText         pic/user.inc         # user.inc: the user's hooks, written once
)

set(VARNEL_KIT_RUNTIME_DIR ${CMAKE_CURRENT_LIST_DIR})
set(VARNEL_KIT_RUNTIME_SOURCE ${CMAKE_BINARY_DIR}/generated/kit_runtime.cpp)
set(runtime_paths "")
list(LENGTH VARNEL_KIT_RUNTIME_FILES runtime_count)
math(EXPR runtime_last "${runtime_count} - 1")
foreach(i RANGE 1 ${runtime_last} 2)
  list(GET VARNEL_KIT_RUNTIME_FILES ${i} path)
  list(APPEND runtime_paths ${VARNEL_KIT_RUNTIME_DIR}/${path})
endforeach()
string(REPLACE ";" "|" runtime_pairs "${VARNEL_KIT_RUNTIME_FILES}")
add_custom_command(
  OUTPUT ${VARNEL_KIT_RUNTIME_SOURCE}
  COMMAND ${CMAKE_COMMAND} -DOUTPUT=${VARNEL_KIT_RUNTIME_SOURCE} -DBASE=${VARNEL_KIT_RUNTIME_DIR}
          "-DFILES=${runtime_pairs}" -P ${PROJECT_SOURCE_DIR}/cmake/embed_files.cmake
  DEPENDS ${runtime_paths} ${PROJECT_SOURCE_DIR}/cmake/embed_files.cmake
          ${VARNEL_KIT_RUNTIME_DIR}/runtime.cmake
  COMMENT "Embedding the kits' runtimes"
  VERBATIM)
