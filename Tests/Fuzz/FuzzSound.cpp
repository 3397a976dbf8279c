// The player's sound decoding over arbitrary data: event sounds and stream
// blocks in every format the header can name. Byte 0 is the format, byte 1
// the rate, sample size and channels, as in the movie's own flags.

#include "Tests/Fuzz/FuzzSupport.h"
#include "Player/Media/SoundDecoder.h"

#include <cstdint>

using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const flash::Bytes rest(data + 2, size - 2);
    flash::Sound sound(1);
    sound.format = data[0] & 0x0F;
    sound.rate = (data[1] >> 2) & 3;
    sound.is16Bit = data[1] & 2;
    sound.stereo = data[1] & 1;
    sound.sampleCount = static_cast<std::uint32_t>(rest.size()) * 4;
    sound.data = rest;
    const flash::PcmBuffer pcm = flash::decodeEventSound(sound);
    check(pcm.size() % 2 == 0);

    flash::SoundStreamHead head;
    head.format = sound.format;
    head.rate = sound.rate;
    head.is16Bit = sound.is16Bit;
    head.stereo = sound.stereo;
    head.samplesPerBlock = static_cast<std::uint16_t>(rest.size() * 2);
    flash::StreamDecoder stream(head);
    // The same block twice: decoders keep state between blocks.
    for (int i = 0; i < 2; ++i)
        check(stream.decodeBlock(rest).size() % 2 == 0);
    return 0;
}
