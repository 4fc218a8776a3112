// JPEG through libjpeg's 6b interface, with its default decompression parameters.
// Errors leave libjpeg by longjmp, as libjpeg's own example does it: each setjmp
// sits in a small function of its own, and no frame the jump crosses holds an
// object with a destructor.
#include "platform/decoders.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

namespace {

// Encoders write about ten scans; libjpeg accepts a scan repeated without end
// (after a warning), and each would cost a pass over the whole picture.
constexpr int kMaxJpegScans = 256;

struct JpegErrorManager {
    jpeg_error_mgr base;
    jmp_buf jump;
};

void jpegErrorExit(j_common_ptr cinfo)
{
    longjmp(reinterpret_cast<JpegErrorManager*>(cinfo->err)->jump, 1);
}

// Warnings (such as data cut short) do not fail the load; nothing is printed.
void jpegSilentMessage(j_common_ptr) {}

void jpegCountScans(j_common_ptr cinfo)
{
    auto* dinfo = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (dinfo->input_scan_number > kMaxJpegScans)
        jpegErrorExit(cinfo);
}

bool jpegReadHeader(j_decompress_ptr cinfo, JpegErrorManager* err, jpeg_progress_mgr* progress,
                    ByteSpan bytes)
{
    if (setjmp(err->jump))
        return false;
    jpeg_create_decompress(cinfo);
    cinfo->progress = progress;
    // The memory source completes data cut short with a fake end-of-image after a warning.
    jpeg_mem_src(cinfo, const_cast<unsigned char*>(bytes.data), static_cast<unsigned long>(bytes.size));
    jpeg_read_header(cinfo, TRUE);
    return true;
}

bool jpegStart(j_decompress_ptr cinfo, JpegErrorManager* err)
{
    if (setjmp(err->jump))
        return false;
    jpeg_start_decompress(cinfo);
    return true;
}

// Reads every row into `rows` (one pointer per output row), then finishes.
bool jpegReadRows(j_decompress_ptr cinfo, JpegErrorManager* err, JSAMPROW* rows)
{
    if (setjmp(err->jump))
        return false;
    while (cinfo->output_scanline < cinfo->output_height) {
        const JDIMENSION done = cinfo->output_scanline;
        const JDIMENSION want = cinfo->output_height - done;
        if (jpeg_read_scanlines(cinfo, rows + done, want) == 0)
            return false; // a memory source never suspends; stop rather than spin
    }
    jpeg_finish_decompress(cinfo);
    return true;
}

// libjpeg-turbo smooths chroma sampled 1 x 2 (4:4:0) where release 6b repeats its
// rows; without fancy upsampling it repeats them too. Every other sampling keeps
// the fancy upsampling 6b gives it.
bool chromaSampledOneByTwo(const jpeg_decompress_struct& cinfo)
{
    bool oneByTwo = false;
    for (int c = 0; c < cinfo.num_components; ++c) {
        const jpeg_component_info& comp = cinfo.comp_info[c];
        const bool fullWidth = comp.h_samp_factor == cinfo.max_h_samp_factor;
        const bool full = fullWidth && comp.v_samp_factor == cinfo.max_v_samp_factor;
        const bool halfHeight = fullWidth && comp.v_samp_factor * 2 == cinfo.max_v_samp_factor;
        if (!full && !halfHeight)
            return false;
        oneByTwo = oneByTwo || halfHeight;
    }
    return oneByTwo;
}

} // namespace

bool isJpeg(ByteSpan bytes)
{
    return bytes.size >= 2 && bytes.data[0] == 0xFF && bytes.data[1] == 0xD8;
}

bool loadJpeg(ByteSpan bytes, DecodedPicture& picture, std::string& reason)
{
    jpeg_decompress_struct cinfo;
    std::memset(&cinfo, 0, sizeof cinfo);
    JpegErrorManager err;
    cinfo.err = jpeg_std_error(&err.base);
    err.base.error_exit = jpegErrorExit;
    err.base.output_message = jpegSilentMessage;
    jpeg_progress_mgr progress{};
    progress.progress_monitor = jpegCountScans;

    bool ok = jpegReadHeader(&cinfo, &err, &progress, bytes);
    reason = "damaged JPEG data";
    if (ok && cinfo.num_components != 1 && cinfo.num_components != 3) {
        ok = false;
        if (cinfo.num_components == 4 || cinfo.jpeg_color_space == JCS_CMYK
            || cinfo.jpeg_color_space == JCS_YCCK)
            reason = "a CMYK JPEG, which this program does not read";
        else
            reason = "a JPEG with " + std::to_string(cinfo.num_components)
                     + " components, which this program does not read";
    }
    if (ok && !pictureSizeAllowed(cinfo.image_width, cinfo.image_height, reason))
        ok = false;
    if (ok && cinfo.num_components == 3 && chromaSampledOneByTwo(cinfo))
        cinfo.do_fancy_upsampling = FALSE;
    if (ok) {
        ok = jpegStart(&cinfo, &err);
        if (ok && (cinfo.output_width != cinfo.image_width || cinfo.output_height != cinfo.image_height
                   || (cinfo.output_components != 1 && cinfo.output_components != 3)))
            ok = false;
    }
    if (ok) {
        allocatePicture(picture, static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height));
        const std::size_t stride = static_cast<std::size_t>(picture.width) * 3;
        // Colour rows go straight into the picture; grey rows into its first third
        // of each row, widened to R = G = B afterwards.
        std::vector<JSAMPROW> rows(picture.height);
        for (int y = 0; y < picture.height; ++y)
            rows[y] = picture.rgb.data() + y * stride;
        ok = jpegReadRows(&cinfo, &err, rows.data());
        if (ok && cinfo.output_components == 1) {
            for (int y = 0; y < picture.height; ++y) {
                std::uint8_t* row = rows[y];
                for (int x = picture.width - 1; x >= 0; --x)
                    row[x * 3] = row[x * 3 + 1] = row[x * 3 + 2] = row[x];
            }
        }
    }
    jpeg_destroy_decompress(&cinfo);
    if (ok)
        reason.clear();
    return ok;
}
