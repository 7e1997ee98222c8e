// The socket client library that the system's programs link: BSD names
// over the VOSTSOCK exports, which it binds by ordinal.  It keeps the
// program's own errno (the library's numbering, not the host's), an
// interrupt hook and a count of interrupts absorbed by retries, all per
// task, and cuts large transfers into chunks of at most 16384 bytes.
//
// The names live in this namespace only: they never meet the host's C
// library of the same names.
#pragma once

#include <cstdint>

#include "socket/vostsock.h"

namespace pcv::sockclient {

using vostsock::SocketSet;
using vostsock::TIMEVAL;
using vostsock::VKDATA;
using win16::DWORD;
using win16::WORD;

constexpr int kChunk = 16384;
constexpr int kPathMax = 1024;
constexpr int kEBADF = 9;
constexpr int kEINTR = 4;

// Asked when a call was interrupted: non-zero retries it, 0 reports kEINTR.
using IntrHook = int16_t (*)();

// One element of readv/writev.
struct IOVEC {
  char* base;
  int length;
};

// The program's errno.
int& sockerrno();

int vostsockstart(WORD flags, const char* networkType, void* reserved, VKDATA* info);
void vostsockstop();
IntrHook setintrhook(IntrHook hook);
int vostsockerrno(int selectFlag);

int socket(int family, int type, int protocol);
int bind(int s, const void* address, int length);
int listen(int s, int backlog);
int accept(int s, void* address, int16_t* length);
int connect(int s, const void* address, int length);
int close(int s);
int shutdown(int s, int how);
int getpeername(int s, void* address, int16_t* length);
int getsockname(int s, void* address, int16_t* length);
int getsockopt(int s, int level, int option, void* value, int16_t* length);
int setsockopt(int s, int level, int option, const void* value, int length);
int ioctl(int s, long request, DWORD* argument);
int fcntl(int s, int command, int argument);
int vostsockopen(const char* path, int flags, int mode);
int open(const char* path, int flags, int mode);

int recv(int s, char* buffer, int length, int flags);
int read(int s, char* buffer, int length);
int recvfrom(int s, char* buffer, int length, int flags, void* address, int16_t* addressLength);
int send(int s, const char* buffer, int length, int flags);
int write(int s, const char* buffer, int length);
int sendto(int s, const char* buffer, int length, int flags, const void* address, int addressLength);
int readv(int s, const IOVEC* vector, int count);
int writev(int s, const IOVEC* vector, int count);
int select(int count, SocketSet* readSet, SocketSet* writeSet, SocketSet* exceptSet,
           const TIMEVAL* timeout);

DWORD htonl(DWORD v);
WORD htons(WORD v);
DWORD ntohl(DWORD v);
WORD ntohs(WORD v);
DWORD inet_addr(const char* text);
char* inet_ntoa(DWORD address);
void* gethostbyaddr(const char* address, int length, int type);
void* gethostbyname(const char* name);
int gethostname(char* buffer, int length);
int runclient(const char* host, const char* user, const char* password, const char* account,
              const char* command);
int checkmessage(int waitFlag);
void vostsocknop1();
void vostsocknop2();

}  // namespace pcv::sockclient
