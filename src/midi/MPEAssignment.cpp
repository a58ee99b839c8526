/*
 * Compares two assignment records by one table column and gives a three-way result whose sign the
 * direction flips. Polarity and range compare the mode first, so relative rows (0) and absolute
 * rows (1) form separate groups in those columns, and the finer value only decides within a group.
 * An unknown column makes all rows equal, which leaves a stable sort's order as it was.
 */
#include "MPEAssignment.h"

#include "gui/KxComponent.h"
#include "midi/MPEAssignmentManager.h"

namespace
{
template <typename T>
int Compare (T a, T b) noexcept
{
    return a < b ? -1 : (b < a ? 1 : 0);
}
}

int MPEAssignment::CompareByColumn (const MPEAssignment& a, const MPEAssignment& b, int columnId, bool forwards)
{
    const int direction = forwards ? 1 : -1;

    switch (columnId)
    {
        case 1:
        {
            const auto* first = a.control.get();
            const auto* second = b.control.get();

            if (first == nullptr || second == nullptr)
                return 0;

            // Forwards is Z before A.
            return -direction * first->GetDisplayName().compareIgnoreCase (second->GetDisplayName());
        }

        case 2:
            // Forwards is Z before X.
            return -direction * MPEAssignmentManager::GetDimensionName (a.paramType, false)
                                    .compare (MPEAssignmentManager::GetDimensionName (b.paramType, false));

        case 3:
            return direction * Compare (a.relativeMode, b.relativeMode);

        case 4:
            if (const int byMode = Compare (a.relativeMode, b.relativeMode); byMode != 0)
                return direction * byMode;

            // A polarity other than 1 counts as not bipolar; forwards puts those rows first within
            // their mode.
            return direction * Compare (a.polarity == 1, b.polarity == 1);

        case 5:
            // With forwards set, absolute rows with minimums 0.2 and 0.5 give Compare (0.5, 0.2) =
            // 1, so the 0.5 row goes first.
            if (const int byMode = Compare (a.relativeMode, b.relativeMode); byMode != 0)
                return direction * byMode;

            // Larger first: the absolute rows by their minimum, the relative ones by their amount.
            return a.relativeMode == 1 ? direction * Compare (b.min, a.min)
                                       : direction * Compare (b.amount, a.amount);

        case 6:
            return direction * Compare (a.curve, b.curve);

        default:
            return 0;
    }
}
