#include "src/main/startup.hpp"

int main(int argc, char** argv) { vorel::run_shell(argc, argv); }
