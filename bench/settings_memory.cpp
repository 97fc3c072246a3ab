// Memory for a huge settings file: writes a Quintaro.ini of the given size
// into the folder, then loads the five fields and saves them as the window
// does, and prints the process's peak resident memory (VmHWM) at each point:
//
//   settings_memory <folder> <lines|line> <MiB>
//
// "lines": a file another tool filled with short key lines in many sections,
// the program's section last; "line": a damaged file, one line of bytes
// without a line break, then the program's section. The file is written in
// small pieces, so the peak before loading is the program's own.
// Prints: "<file bytes> <KiB before> <KiB after loading> <KiB after saving>".
// The password key goes to $XDG_CONFIG_HOME/quintaro; bench/run points
// XDG_CONFIG_HOME at a scratch folder first.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <string>
#include <string_view>

#include "core/settings/settings_file.h"

namespace {

constexpr std::size_t kPiece = 64 * 1024;
constexpr std::size_t kMiB = 1024 * 1024;
constexpr std::size_t kKeysPerSection = 50;

// VmHWM of this process, in KiB.
long PeakKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("VmHWM:")) return std::atol(line.c_str() + 6);
    return -1;
}

void WriteHugeFile(const std::string& path, std::string_view shape, std::size_t bytes)
{
    std::ofstream out(path, std::ios::binary);
    std::string piece;
    std::size_t written = 0;
    std::size_t line = 0;
    while (written < bytes) {
        piece.clear();
        while (piece.size() < kPiece) {
            if (shape == "line") {
                piece += static_cast<char>('!' + (written + piece.size()) % 90);
                continue;
            }
            if (line % kKeysPerSection == 0) piece += "[Secao" + std::to_string(line / kKeysPerSection) + "]\n";
            piece += "Chave" + std::to_string(line) + "=valor qualquer\n";
            ++line;
        }
        out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
        written += piece.size();
    }
    out << "\n[DadosSolicitacao]\nCNPJ=12.345.678/0001-95\nLoginFarmacia=farmacia01\n";
}

} // namespace

int main(int argc, char** argv)
{
    const std::string_view shape = argc == 4 ? argv[2] : "";
    if (shape != "lines" && shape != "line") {
        std::fprintf(stderr, "usage: %s <folder> <lines|line> <MiB>\n", argv[0]);
        return 2;
    }
    const std::string path = std::string(argv[1]) + "/Quintaro.ini";
    WriteHugeFile(path, shape, static_cast<std::size_t>(std::atol(argv[3])) * kMiB);
    const long size = static_cast<long>(std::ifstream(path, std::ios::binary | std::ios::ate).tellg());

    try {
        const long before = PeakKiB();
        quintaro::Credentials fields = quintaro::LoadSavedFields(path);
        const long loaded = PeakKiB();
        fields.pharmacyPassword = "senhaF";
        fields.sellerPassword = "senhaV";
        quintaro::SaveFields(path, fields);
        const long saved = PeakKiB();
        std::printf("%ld %ld %ld %ld\n", size, before, loaded, saved);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "settings_memory: %s\n", e.what());
        return 1;
    }
    return 0;
}
