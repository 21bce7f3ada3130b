#pragma once

// The background a row hands to the controls it holds: light for an unselected row, dark for a selected one.
enum class BackgroundStyle { Light, Dark, Raised, Lowered };
