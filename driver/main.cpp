#include "driver/engine.h"

int main(int argc, char** argv) { ProcessStartup(argc, argv); }
