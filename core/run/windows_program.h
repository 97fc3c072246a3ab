// What kind of program a file is, read from its first bytes: a Linux one
// (anything the system runs by itself), or a Windows one and which machine
// it was built for, from its PE header.
#pragma once

#include <string>

namespace quintaro {

enum class ProgramKind {
    Linux,            // not a Windows program: the system starts it as it is
    Windows64,        // PE for x86-64: Wine's 64-bit part runs it
    Windows32,        // PE for i386: needs Wine's 32-bit part
    WindowsOther,     // a PE for another machine (ARM, Itanium...)
    WindowsDamaged,   // starts with MZ but has no readable PE header (cut short, say)
};

ProgramKind ReadProgramKind(const std::string& path);

inline bool IsWindows(ProgramKind kind) { return kind != ProgramKind::Linux; }

// How a person names the kind: "programa do Windows de 64 bits" and so on.
std::string ProgramKindText(ProgramKind kind);

// The iconv name of the ANSI code page Wine gives a program for the current
// locale (LC_ALL, LC_CTYPE, LANG): what a Windows console program's text is
// written in. "CP1252" for pt_BR and for a locale Wine maps to English.
std::string WindowsCodePage();

} // namespace quintaro
