#include "foundation/SharedLibrary.h"

#include "foundation/FileUtils.h"

#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <unistd.h>

namespace Tovarin::EngineCore {

namespace {

void *GetProgramHandle()
{
    static void *handle = dlopen(nullptr, RTLD_NOW);
    return handle;
}

// Libraries loaded for a plug-in's dependencies: one plug-in folder may
// hold a chain of them, but not an endless one.
constexpr uint32_t kMaxDependencyDepth = 8;
// Larger files are not searched for dependency names.
constexpr long kMaxLibraryFileSize = 256L * 1024 * 1024;

bool SharedLibraryReadAt(FILE *file, long offset, void *out, size_t size)
{
    return fseek(file, offset, SEEK_SET) == 0 && fread(out, 1, size, file) == size;
}

// The names of the libraries an ELF file needs (its DT_NEEDED entries),
// read from its dynamic section and that section's string table. Every
// offset and size is checked against the file.
void SharedLibraryReadNeeded(String const &path, Array<String> &needed)
{
    FILE *file = fopen(path.GetBuffer(), "rb");
    if (file == nullptr)
        return;
    Elf64_Ehdr header;
    long size = 0;
    if (fseek(file, 0, SEEK_END) == 0)
        size = ftell(file);
    bool ok = size > 0 && size <= kMaxLibraryFileSize &&
              SharedLibraryReadAt(file, 0, &header, sizeof(header)) &&
              memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 && header.e_ident[EI_CLASS] == ELFCLASS64 &&
              header.e_shentsize == sizeof(Elf64_Shdr) && header.e_shoff < uint64_t(size) &&
              uint64_t(header.e_shnum) * sizeof(Elf64_Shdr) <= uint64_t(size) - header.e_shoff;
    for (uint32_t i = 0; ok && i < header.e_shnum; ++i) {
        Elf64_Shdr section;
        Elf64_Shdr strings;
        if (!SharedLibraryReadAt(file, long(header.e_shoff + i * sizeof(Elf64_Shdr)), &section,
                                 sizeof(section)) ||
            section.sh_type != SHT_DYNAMIC || section.sh_link >= header.e_shnum ||
            !SharedLibraryReadAt(file, long(header.e_shoff + section.sh_link * sizeof(Elf64_Shdr)), &strings,
                                 sizeof(strings)) ||
            section.sh_offset > uint64_t(size) || section.sh_size > uint64_t(size) - section.sh_offset ||
            strings.sh_offset > uint64_t(size) || strings.sh_size > uint64_t(size) - strings.sh_offset)
            continue;
        for (uint64_t at = 0; at + sizeof(Elf64_Dyn) <= section.sh_size; at += sizeof(Elf64_Dyn)) {
            Elf64_Dyn entry;
            if (!SharedLibraryReadAt(file, long(section.sh_offset + at), &entry, sizeof(entry)) ||
                entry.d_tag == DT_NULL)
                break;
            if (entry.d_tag != DT_NEEDED || entry.d_un.d_val >= strings.sh_size)
                continue;
            char name[256];
            uint64_t const left = strings.sh_size - entry.d_un.d_val;
            size_t const count = left < sizeof(name) - 1 ? size_t(left) : sizeof(name) - 1;
            if (!SharedLibraryReadAt(file, long(strings.sh_offset + entry.d_un.d_val), name, count))
                continue;
            name[count] = '\0';
            needed.Add(String(name));
        }
    }
    fclose(file);
}

} // namespace

SharedLibrary::~SharedLibrary() { Close(); }

bool SharedLibrary::Open(String const &path)
{
    Close();
    if (path.IsEmpty()) {
        pHandle = GetProgramHandle();
        return pHandle != nullptr;
    }
    String local(path);
    FileUtils::ConvertToValidFileName(local);
    int slash = local.FindLast('/');
    if (slash > 0) {
        sFolder = local.Left(uint32_t(slash));
        LoadDependencies(local, 0);
    }
    pHandle = dlopen(local.GetBuffer(), RTLD_NOW | RTLD_LOCAL);
    if (pHandle == nullptr)
        CloseDependencies();
    return pHandle != nullptr;
}

// The loader reads its search path once, at start-up, so a plug-in's
// folder cannot be added to it. Instead the libraries the plug-in needs
// that stand in its folder are loaded first, by path, dependencies before
// the libraries that need them: the loader then finds each one already
// loaded under its name, whether or not the plug-in carries a run path.
void SharedLibrary::LoadDependencies(String const &library, uint32_t depth)
{
    if (depth >= kMaxDependencyDepth)
        return;
    Array<String> needed;
    SharedLibraryReadNeeded(library, needed);
    for (uint32_t i = 0; i < needed.GetCount(); ++i) {
        if (needed[i].Contains('/'))
            continue;
        String beside = sFolder + "/" + needed[i];
        if (access(beside.GetBuffer(), R_OK) != 0)
            continue;
        // Already loaded under that name (by the program or an earlier
        // dependency): nothing to do.
        void *loaded = dlopen(needed[i].GetBuffer(), RTLD_NOW | RTLD_NOLOAD);
        if (loaded != nullptr) {
            dlclose(loaded);
            continue;
        }
        LoadDependencies(beside, depth + 1);
        void *handle = dlopen(beside.GetBuffer(), RTLD_NOW | RTLD_LOCAL);
        if (handle != nullptr)
            aDependencies.Add(handle);
    }
}

void SharedLibrary::CloseDependencies()
{
    for (uint32_t i = aDependencies.GetCount(); i > 0; --i)
        dlclose(aDependencies[i - 1]);
    aDependencies.RemoveAll();
}

void SharedLibrary::Close()
{
    if (pHandle != nullptr && pHandle != GetProgramHandle()) {
        dlclose(pHandle);
        pHandle = nullptr;
    }
    CloseDependencies();
    sFolder.Empty();
}

void *SharedLibrary::GetSymbol(String const &name) const
{
    if (pHandle == nullptr || name.IsEmpty())
        return nullptr;
    return dlsym(pHandle, name.GetBuffer());
}

} // namespace Tovarin::EngineCore
