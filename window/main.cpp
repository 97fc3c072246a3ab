/*
 * Passes the arguments on and returns RunApplication's result as exit status.
 */
#include "window/application.h"

int main(int argc, char** argv) { return quintaro::RunApplication(argc, argv); }
