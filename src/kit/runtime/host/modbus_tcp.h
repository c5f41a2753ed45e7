/* modbus_tcp.h: written by varnel kit, the same in every PC kit.
   The PC's Modbus TCP server, on libmodbus: main.c opens it, has it serve requests between
   scans, and closes it at the end. */
#ifndef PLC_MODBUS_TCP_H
#define PLC_MODBUS_TCP_H

/* Listens on [ADDRESS:]PORT (127.0.0.1 unless an address is given); 0 after a report. */
int PlcTcpOpen(const char *where);
/* Accepts clients and answers their requests for at most `microseconds`. */
void PlcTcpServe(long long microseconds);
void PlcTcpClose(void);

#endif
