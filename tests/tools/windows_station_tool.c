/* A Windows console program in the station tool's place, built with
   mingw-w64 and run through Wine. What it does is chosen by the variable
   QUINTARO_TOOL_DOES (Wine hands the Linux environment on). */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

static void Flood(FILE* stream)
{
    static char block[64 * 1024];
    memset(block, 'x', sizeof block);
    for (;;) fwrite(block, 1, sizeof block, stream);
}

int main(int argc, char** argv)
{
    const char* does = getenv("QUINTARO_TOOL_DOES");
    if (!does) does = "dna";
    /* The DNA names the CPF it was asked for: the arguments arrived. */
    const char* cpf = argc > 2 ? argv[2] : "?";
    if (strcmp(does, "dna") == 0) {
        fprintf(stderr, "aviso: licen\xe7\x61 vence em 10 dias\n");
        printf("DNA-%s-%d\n", cpf, argc);
    } else if (strcmp(does, "accent") == 0) {
        printf("Esta\xe7\xe3o-%s\n", cpf); /* cp1252 */
    } else if (strcmp(does, "fail") == 0) {
        fprintf(stderr, "licen\xe7\x61 vencida\n");
        return 3;
    } else if (strcmp(does, "hang") == 0) {
        printf("DNA-parcial\n");
        fflush(stdout);
        Sleep(INFINITE);
    } else if (strcmp(does, "flood-out") == 0) {
        Flood(stdout);
    } else if (strcmp(does, "flood-err") == 0) {
        printf("DNA-%s\n", cpf);
        fflush(stdout);
        Flood(stderr);
    }
    return 0;
}
