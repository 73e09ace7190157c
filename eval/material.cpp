// Placeholder until the material table lands.
#include "eval/material.h"

u32* MaterialTable;

void InitMaterialTable(bool, int) {}
u32 ComputeMaterialEntry(int, int, int, int, int, int, int, int, int, int, int, int) { return 0; }
