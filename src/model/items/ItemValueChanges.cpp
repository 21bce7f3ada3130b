#include "model/items/ItemValueChanges.h"

ItemValueChanges& ItemValueChanges::instance() {
    static ItemValueChanges* changes = new ItemValueChanges; // lives as long as the application
    return *changes;
}
