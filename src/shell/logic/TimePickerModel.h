#pragma once

// The period tables live in the model layer, so that the backups' settings use the same rows as the shell's.
#include "model/periods/TimePickerModel.h"
