/* The runtime header that the behaviour tests give the generated ladder.c: the two storage
   types it needs and nothing else. */
#ifndef LADDER_H
#define LADDER_H

typedef signed short SWORD;
typedef unsigned char BOOL;

#endif
