/* plc.h: written by varnel kit; the interface of the PLC runtime around the firmware back
   end's ladder.c. One scan (PlcScan, in main.c) samples every input into its variable (the
   input image, io.c) and every analog input into PlcAdcImage (adc.c), lets the peripherals
   count down their busy times and take a received byte, calls UserBeforeScan, PlcCycle and
   UserAfterScan, then writes every output from its variable (the output image). The
   peripherals each live in their own file and compile to nothing when the program does not
   use them; ladder.h says which it uses (PLC_ADC_INPUTS, PLC_UART, PLC_EEPROM, PLC_PWM). */
#ifndef PLC_H
#define PLC_H

#include <stdint.h>

#include "ladder.h"

/* io.c: the pins' directions and pull-ups, and the two images. */
void PlcIoInit(void);
void PlcReadInputs(void);
void PlcWriteOutputs(void);

/* The peripherals: each Init once at start-up, each BeforeScan before every scan. */
void PlcAdcInit(void);
void PlcAdcBeforeScan(void);
void PlcUartInit(void);
void PlcUartBeforeScan(void);
void PlcEepromBeforeScan(void);
void PlcPwmInit(void);

/* What ladder.c calls, as it declares them too: the analog readings of the scan, the UART
   (PlcUartByte: the byte received, -1 when none), the persistent store, the PWM output. */
extern SWORD PlcAdcImage[];
BOOL PlcUartSend(BOOL request, SWORD value);
extern SWORD PlcUartByte;
extern uint8_t PlcEepromBusy;
SWORD PlcEepromRead(uint16_t address);
void PlcEepromWrite(uint16_t address, SWORD value);
void PlcSetPwm(SWORD duty);

/* user.c: your code, once at start-up and around every scan. */
void UserInit(void);
void UserBeforeScan(void);
void UserAfterScan(void);

/* modbus_serial.c, with varnel kit --modbus (PLC_MODBUS): the RTU slave's set-up, its poll
   of the line between scans, the count of ticks and of scans, the forces around the program's cycle. */
void PlcModbusInit(void);
void PlcModbusPoll(void);
void PlcModbusTick(void);
void PlcModbusAfterScan(void);
void PlcModbusApplyForces(void);

/* Scans that outlasted their tick (up to 255), counted by main.c. */
extern volatile uint8_t PlcOverruns;

#endif
