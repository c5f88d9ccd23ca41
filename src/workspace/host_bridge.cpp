/*
 * Turns dialog results into program values: a path gains the extension unless extOf already
 * reports it, and unrecognised button text counts as Cancel, so nothing is discarded by default.
 */
#include "workspace/host_bridge.h"

#include "workspace/paths.h"

QString withProjectExtension(const QString& path)
{
    return extOf(path) == PROJECT_EXT ? path : path + QLatin1Char('.') + PROJECT_EXT;
}

SaveAnswer saveAnswerFromButton(const QString& buttonText)
{
    if (buttonText == QLatin1String("Yes") || buttonText == QLatin1String("Save"))
        return SaveAnswer::Save;
    if (buttonText == QLatin1String("No") || buttonText == QLatin1String("Don't Save"))
        return SaveAnswer::Discard;
    return SaveAnswer::Cancel;
}
