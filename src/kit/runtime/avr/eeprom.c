/* eeprom.c: written by varnel kit; the persistent store of PERSIST in the chip's EEPROM, in
   the layout of `varnel sim --eeprom`: two bytes a variable, low byte first, at addresses 0,
   2, 4, ... in program order, so a simulator's image can be written into the chip (make
   eeprom) and the chip's read back and compared. The store counts as busy for the rest of
   the scan of a write (PLC_EEPROM_BUSY_CYCLES), as the simulator models it; the two bytes
   take two write times of the chip, well within a 50 ms cycle. Nothing here when the
   program persists no variable. */
#include <avr/eeprom.h>

#include "plc.h"

#if PLC_EEPROM

uint8_t PlcEepromBusy;

void PlcEepromBeforeScan(void)
{
    if (PlcEepromBusy > 0) PlcEepromBusy--;
}

SWORD PlcEepromRead(uint16_t address)
{
    return (SWORD)eeprom_read_word((const uint16_t *)address);
}

void PlcEepromWrite(uint16_t address, SWORD value)
{
    eeprom_write_word((uint16_t *)address, (uint16_t)value);
    PlcEepromBusy = PLC_EEPROM_BUSY_CYCLES;
}

#else

void PlcEepromBeforeScan(void)
{
}

#endif
