#include "model/DrivingLimit.h"

namespace vintrel {

std::optional<int> OfferedDrivingLimit(int thousandths)
{
    for (const DrivingLimitChoice& choice : DrivingLimits)
        if (choice.Thousandths == thousandths) return thousandths;
    return std::nullopt;
}

int FirstOverLimit(int limitThousandths)
{
    return limitThousandths > 1 ? limitThousandths : 1;
}

}  // namespace vintrel
