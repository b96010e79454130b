// Test helper: runs OpenAL Soft headless on its wave driver for the whole
// test program, so what the sound device plays lands in a WAV file that a
// test reads back. OpenAL Soft reads its configuration once per process, at
// its first use: the variables are set before main.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vantile::test {

class OpenALWaveOutput
{
public:
    static constexpr int kRate = 44100;

    static OpenALWaveOutput &Get()
    {
        static OpenALWaveOutput output;
        return output;
    }

    // The mix of the device opened last; complete once it is shut down.
    std::string const &MixPath() const { return sMix; }
    // Without the mix's folder the wave driver opens no device.
    void RemoveFolder() const { std::filesystem::remove_all(sFolder + "/out"); }
    void RestoreFolder() const { std::filesystem::create_directories(sFolder + "/out"); }

    ~OpenALWaveOutput() { std::filesystem::remove_all(sFolder); }

private:
    OpenALWaveOutput()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vantile_openal_XXXXXX").string();
        char *made = mkdtemp(pattern.data());
        sFolder = made != nullptr ? made : pattern;
        sMix = sFolder + "/out/mix.wav";
        RestoreFolder();
        std::string const conf = sFolder + "/alsoft.conf";
        std::ofstream(conf) << "[general]\nchannels = mono\nsample-type = int16\nfrequency = " << kRate
                            << "\nhrtf = false\n[wave]\nfile = " << sMix << "\n";
        setenv("ALSOFT_DRIVERS", "wave", 1);
        setenv("ALSOFT_CONF", conf.c_str(), 1);
    }

    std::string sFolder;
    std::string sMix;
};

struct WaveSamples
{
    int rate = 0;
    int channels = 0;
    std::vector<double> samples; // first channel, -1..1
};

inline uint32_t ReadLE(std::vector<uint8_t> const &bytes, size_t at, int count)
{
    uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = value << 8 | bytes[at + size_t(i)];
    return value;
}

// Reads a RIFF WAVE file of 16-bit or 32-bit float samples, walking its
// chunks; the data chunk's size is taken from the file when the writer was
// stopped before it could set it.
inline WaveSamples ReadWave(std::string const &path)
{
    WaveSamples out;
    std::ifstream file(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(&bytes[8], "WAVE", 4) != 0)
        return out;
    int bits = 0;
    uint32_t tag = 0;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        uint32_t size = ReadLE(bytes, at + 4, 4);
        if (std::memcmp(&bytes[at], "fmt ", 4) == 0) {
            tag = ReadLE(bytes, at + 8, 2);
            out.channels = int(ReadLE(bytes, at + 10, 2));
            out.rate = int(ReadLE(bytes, at + 12, 4));
            bits = int(ReadLE(bytes, at + 22, 2));
            if (tag == 0xFFFE)
                tag = ReadLE(bytes, at + 32, 2);
        } else if (std::memcmp(&bytes[at], "data", 4) == 0) {
            size_t const end = std::min(bytes.size(), at + 8 + size_t(size == 0 ? bytes.size() : size));
            size_t const step = size_t(bits / 8) * size_t(out.channels);
            for (size_t s = at + 8; step > 0 && s + step <= end; s += step) {
                if (bits == 16)
                    out.samples.push_back(int16_t(ReadLE(bytes, s, 2)) / 32768.0);
                else if (bits == 32 && tag == 3) {
                    uint32_t const word = ReadLE(bytes, s, 4);
                    float value = 0.0f;
                    std::memcpy(&value, &word, 4);
                    out.samples.push_back(value);
                }
            }
            break;
        }
        at += 8 + size + (size & 1);
    }
    return out;
}

// The magnitude of one frequency over samples [begin, begin + count), by a
// plain single-bin DFT.
inline double Magnitude(std::vector<double> const &samples, size_t begin, size_t count, double hz, int rate)
{
    double re = 0.0;
    double im = 0.0;
    for (size_t i = 0; i < count; ++i) {
        double const phase = 2.0 * M_PI * hz * double(i) / rate;
        re += samples[begin + i] * std::cos(phase);
        im -= samples[begin + i] * std::sin(phase);
    }
    return 2.0 * std::sqrt(re * re + im * im) / double(count);
}

// Root mean square of samples [begin, begin + count).
inline double RMS(std::vector<double> const &samples, size_t begin, size_t count)
{
    double sum = 0.0;
    for (size_t i = begin; i < begin + count && i < samples.size(); ++i)
        sum += samples[i] * samples[i];
    return std::sqrt(sum / double(count));
}

// Index of the first sample louder than `level`, or the size.
inline size_t FirstLoud(std::vector<double> const &samples, double level)
{
    for (size_t i = 0; i < samples.size(); ++i)
        if (std::fabs(samples[i]) > level)
            return i;
    return samples.size();
}

// A RIFF WAVE image of 16-bit mono samples.
inline std::vector<char> MakeWave(std::vector<int16_t> const &samples, int rate)
{
    std::vector<char> bytes;
    auto put = [&bytes](uint32_t value, int count) {
        for (int i = 0; i < count; ++i)
            bytes.push_back(char(value >> (8 * i) & 0xFF));
    };
    uint32_t const dataSize = uint32_t(samples.size() * 2);
    bytes.insert(bytes.end(), {'R', 'I', 'F', 'F'});
    put(36 + dataSize, 4);
    bytes.insert(bytes.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put(16, 4);
    put(1, 2); // PCM
    put(1, 2); // mono
    put(uint32_t(rate), 4);
    put(uint32_t(rate) * 2, 4);
    put(2, 2);
    put(16, 2);
    bytes.insert(bytes.end(), {'d', 'a', 't', 'a'});
    put(dataSize, 4);
    for (int16_t sample : samples)
        put(uint16_t(sample), 2);
    return bytes;
}

} // namespace vantile::test
