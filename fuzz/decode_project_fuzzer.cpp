// libFuzzer target for the project file reader. Any input must either be refused with a message or
// give a project that writes back to a file that reads again to the same content.
#include "model/app_error.h"
#include "model/doc.h"
#include "project/project_file.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray file(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const auto doc = decodeProject(file, QString());
        const ProjectContent again = readProject(encodeProject(*doc), QString());
        if (again.items != doc->items() || again.title != doc->title())
            std::abort();
        doc->dispose();
    } catch (const AppError&) {
    }
    return 0;
}
