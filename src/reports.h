// The driver's reports that echo outside text: the invocation name and paths.
// Each writes to the stream given and passes that text through printable, so a
// report holds no control byte but its own line feeds, whatever the names hold.
#ifndef SPECROW_REPORTS_H
#define SPECROW_REPORTS_H

#include <cstdio>
#include <string_view>

// "USAGE: PROGRAM xepr_source_file" and a line feed.
void print_usage(std::FILE* out, std::string_view program);

// "EXIT" and an empty line: the end of every report that ends the run early.
void print_exit_text(std::FILE* out);

// "... cannot read PATH: ", "    ERROR " and the text of `error`, then the exit text.
void print_cannot_read(std::FILE* out, std::string_view path, int error);

// "... cannot write to PATH: ", "    ERROR " and the text of `error`, then the exit text.
void print_cannot_write(std::FILE* out, std::string_view path, int error);

// "... cannot write to OUTPUT: ", "    ERROR the output is the same file as INPUT",
// then the exit text.
void print_same_file(std::FILE* out, std::string_view output_path, std::string_view input_path);

// "PROGRAM: Error allocating memory" and a line feed.
void print_no_memory(std::FILE* out, std::string_view program);

#endif
