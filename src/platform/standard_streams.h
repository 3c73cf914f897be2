// Standard output and standard error as byte streams.
#ifndef SPECROW_PLATFORM_STANDARD_STREAMS_H
#define SPECROW_PLATFORM_STANDARD_STREAMS_H

// Makes standard output and standard error write every byte as it is, so that
// a line feed stays one byte on every system (Windows opens them in text
// mode, which writes "\r\n"). Call before anything is written to them.
void binary_standard_streams();

#endif
