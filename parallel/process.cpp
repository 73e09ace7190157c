// The process role record.
#include "parallel/process.h"

ProcessRoleRecord ProcessRole;
