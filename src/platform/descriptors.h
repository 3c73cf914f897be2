// How many files the process may hold open at once.
#ifndef SPECROW_PLATFORM_DESCRIPTORS_H
#define SPECROW_PLATFORM_DESCRIPTORS_H

// The most descriptors (on Windows, C runtime streams) the process may have
// open at once, standard streams included; 0 when there is no such limit.
unsigned long long descriptor_limit();

#endif
