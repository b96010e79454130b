#pragma once

// Writes stored records to a scratch file and reads them back into
// attributes, for the attribute kinds' record tests.

#include "ObjectRecordBytes.h"
#include "files/File.h"
#include "object/attributes/ObjectAttributes.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace TestSupport {

class AttributeRecordFile
{
public:
    AttributeRecordFile()
    {
        char pattern[] = "/tmp/vantile_attrs_XXXXXX";
        sFolder = mkdtemp(pattern);
        sPath = sFolder + "/record.bin";
    }
    ~AttributeRecordFile() { std::filesystem::remove_all(sFolder); }

    // The bytes the attributes write.
    std::string Save(Tovarin::EngineCore::ObjectAttributes &attributes) const
    {
        Tovarin::EngineCore::File file;
        if (!file.OpenForSave(sPath.c_str(), true) || !attributes.Save(file) || !file.Close())
            return std::string();
        std::ifstream in(sPath, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Reads `bytes` as a record of `version`.
    bool Load(Tovarin::EngineCore::ObjectAttributes &attributes, std::string const &bytes,
              unsigned char version) const
    {
        {
            std::ofstream out(sPath, std::ios::binary | std::ios::trunc);
            out << bytes;
        }
        Tovarin::EngineCore::File file;
        if (!file.OpenForLoad(sPath.c_str(), true))
            return false;
        bool const ok = attributes.Load(file, version);
        file.Close();
        return ok;
    }

private:
    std::string sFolder;
    std::string sPath;
};

} // namespace TestSupport
