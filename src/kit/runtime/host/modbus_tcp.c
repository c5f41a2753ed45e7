/* modbus_tcp.c: written by varnel kit, the same in every PC kit; built with PLC_MODBUS.
   libmodbus listens, accepts and reads each request; modbus_slave.c answers it from the
   program's map; the response goes back with the request's transaction number. Up to
   PLC_TCP_CLIENTS clients at once (one more is closed at once); a client that sends half a
   request and stops is dropped after PLC_TCP_BYTE_TIMEOUT_US, so no client holds up a scan
   for long. Requests are only served between scans (main.c calls PlcTcpServe then). */
#define _POSIX_C_SOURCE 200809L
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <modbus.h>

#include "modbus_slave.h"
#include "modbus_tcp.h"

#define PLC_TCP_CLIENTS 16
#define PLC_TCP_BYTE_TIMEOUT_US 20000

static modbus_t *Server;
static int Listening = -1;
static int Clients[PLC_TCP_CLIENTS];
static int NumClients;

int PlcTcpOpen(const char *where)
{
    char address[64] = "127.0.0.1";
    const char *colon = strrchr(where, ':'), *port = colon ? colon + 1 : where;
    char *end;
    long number = strtol(port, &end, 10);
    if (colon && (size_t)(colon - where) >= sizeof address) colon = NULL, port = "";
    if (!*port || *end || number < 1 || number > 65535) {
        fprintf(stderr, "error: --modbus-tcp: '%s' is no [ADDRESS:]PORT (a port from 1 to 65535)\n", where);
        return 0;
    }
    if (colon) {
        memcpy(address, where, (size_t)(colon - where));
        address[colon - where] = '\0';
    }
    Server = modbus_new_tcp(address, (int)number);
    if (Server) Listening = modbus_tcp_listen(Server, PLC_TCP_CLIENTS);
    if (!Server || Listening < 0) {
        fprintf(stderr, "error: --modbus-tcp: cannot listen on %s port %ld: %s\n", address, number, modbus_strerror(errno));
        return 0;
    }
    modbus_set_byte_timeout(Server, 0, PLC_TCP_BYTE_TIMEOUT_US);
    modbus_set_indication_timeout(Server, 0, PLC_TCP_BYTE_TIMEOUT_US);
    fprintf(stderr, "modbus: listening on %s:%ld\n", address, number);
    return 1;
}

static void Drop(int i)
{
    close(Clients[i]);
    Clients[i] = Clients[--NumClients];
}

static void Accept(void)
{
    int fd = accept(Listening, NULL, NULL);
    if (fd < 0) return;
    if (NumClients == PLC_TCP_CLIENTS || fd >= FD_SETSIZE) {
        close(fd);
        return;
    }
    Clients[NumClients++] = fd;
}

/* One request of client i answered; 0 when the client is gone. */
static int Answer(int i)
{
    uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH], reply[7 + PLC_MB_MAX_PDU];
    int header = modbus_get_header_length(Server), n, length;
    modbus_set_socket(Server, Clients[i]);
    n = modbus_receive(Server, query);
    if (n < 0) return 0;
    if (n <= header || n - header > PLC_MB_MAX_PDU) return 1;
    memcpy(reply + header, query + header, (size_t)(n - header));
    length = PlcMbHandle(reply + header, n - header);
    if (length <= 0) return 1;
    memcpy(reply, query, 4); /* transaction and protocol */
    reply[4] = (uint8_t)((length + 1) >> 8);
    reply[5] = (uint8_t)(length + 1);
    reply[6] = query[6]; /* the unit */
    return send(Clients[i], reply, (size_t)(header + length), MSG_NOSIGNAL) == header + length;
}

void PlcTcpServe(long long microseconds)
{
    fd_set ready;
    struct timeval wait;
    int top = Listening;
    FD_ZERO(&ready);
    FD_SET(Listening, &ready);
    for (int i = 0; i < NumClients; i++) {
        FD_SET(Clients[i], &ready);
        if (Clients[i] > top) top = Clients[i];
    }
    wait.tv_sec = (time_t)(microseconds / 1000000);
    wait.tv_usec = (suseconds_t)(microseconds % 1000000);
    if (select(top + 1, &ready, NULL, NULL, &wait) <= 0) return;
    for (int i = NumClients - 1; i >= 0; i--)
        if (FD_ISSET(Clients[i], &ready) && !Answer(i)) Drop(i);
    if (FD_ISSET(Listening, &ready)) Accept();
}

void PlcTcpClose(void)
{
    while (NumClients > 0) Drop(0);
    if (Listening >= 0) close(Listening);
    if (Server) modbus_free(Server);
}
