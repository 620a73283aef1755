// The table of unusual and damaged images: how each is made, which reader is its reference, and
// what isotool's list, extract and copy must give for it.
#pragma once

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "UnusualImageMakers.h"

namespace unusual_rows {
struct Row {
    const char* name;
    // bash, run as those of UnusualImageMakers.h are.
    const char* make;
    // The independent reader whose view of the original the copy must keep: "xorriso", "7z", or ""
    // for none (an image no other tool reads either).
    const char* oracle;
    int list_status = 0;
    std::vector<std::string> list_says = {}; // each must appear in list's standard error
    int extract_status = 0;
    std::vector<std::string> extract_says = {};
    std::vector<std::string> extract_writes = {}; // files extract must write whatever else fails
    int copy_status = 0;
    std::vector<std::string> copy_says = {};
    const char* needs = "";  // a command (or, by absolute path, a file) the row needs beyond xorriso and genisoimage
    bool copy_quiet = false; // copy must warn of nothing
    const char* never_says = ""; // must appear in none of the three outputs
    // Where given: the files the extraction holds, and extracted from the copy too, each as
    // {path there, path in $SRC} byte for byte.
    std::vector<std::pair<std::string, std::string>> extracts = {};
};

// $SRC with the Rock Ridge names of a.txt and sub unusable: they go by their ISO 9660 names.
inline const std::vector<std::pair<std::string, std::string>> iso9660_named_a_and_sub = {
    {"/A.TXT", "/a.txt"}, {"/run.sh", "/run.sh"}, {"/SUB/b.bin", "/sub/b.bin"}, {"/SUB/deep/c.txt", "/sub/deep/c.txt"}};
// $SRC and a mixed-case file under their Joliet names, as xorriso writes them.
inline const std::vector<std::pair<std::string, std::string>> joliet_named = {
    {"/a.txt", "/a.txt"},
    {"/run.sh", "/run.sh"},
    {"/Mixed_Case/LowerUpper.Txt", "/Mixed_Case/LowerUpper.Txt"},
    {"/sub/b.bin", "/sub/b.bin"},
    {"/sub/deep/c.txt", "/sub/deep/c.txt"}};

inline void PrintTo(const Row& row, std::ostream* os)
{
    *os << row.name;
}

// xorriso's image of $SRC with the NM entries of a.txt and sub spoiled (spoil_rock_ridge.py's kinds).
#define XORRISO_WITH_SPOILED_NM(kind)                                                                                  \
    "xorriso -outdev \"$ISO\" -joliet on -map \"$SRC\" / >/dev/null 2>&1\n"                                            \
    "python3 \"$TOOLS\"/spoil_rock_ridge.py " kind " \"$ISO\" a.txt sub"

// clang-format off
inline const Row rows[] = {
    {.name = "xorriso_rock_ridge_joliet",
     .make = "xorriso -as mkisofs -R -J -o \"$ISO\" \"$SRC\"",
     .oracle = "xorriso",
     .copy_quiet = true},
    {.name = "xorriso_padded_with_zeros",
     .make = "xorriso -as mkisofs -R -J -o \"$ISO\" \"$SRC\" && truncate -s +1M \"$ISO\"",
     .oracle = "xorriso",
     .copy_quiet = true},
    // What the open leaves out, list and extract say as copy does.
    {.name = "xorriso_symbolic_link",
     .make = "ln -s a.txt \"$SRC/link\" && xorriso -as mkisofs -R -J -o \"$ISO\" \"$SRC\"",
     .oracle = "xorriso",
     .list_says = {"1 symbolic link, device, FIFO or socket is not kept"},
     .extract_says = {"1 symbolic link, device, FIFO or socket is not kept"},
     .copy_says = {"1 symbolic link, device, FIFO or socket is not kept"}},
    // Entries a name space that is not shown holds alone: the save cannot keep them, so copy
    // names them; list and extract, which read the shown one only, do not look.
    {.name = "genisoimage_joliet_hide_joliet",
     .make = unusual_images::joliet_hide_joliet,
     .oracle = "xorriso",
     .copy_says = {"3 entries are held only in the image's ISO 9660 names", "'/A.TXT', '/SUB/DEEP', "
                   "'/SUB/DEEP/C.TXT'"}},
    {.name = "genisoimage_rock_ridge_joliet_hide",
     .make = "genisoimage -quiet -input-charset utf-8 -R -J -hide run.sh -o \"$ISO\" \"$SRC\"",
     .oracle = "7z",
     .copy_says = {"1 entry is held only in the image's Joliet names", "'/run.sh'"},
     .needs = "7z"},
    // Folders Rock Ridge relocates are matched where their child links put them.
    {.name = "genisoimage_rock_ridge_relocated_joliet",
     .make = "mkdir -p \"$SRC/d1/d2/d3/d4/d5/d6/d7/d8/d9\" && : > \"$SRC/d1/d2/d3/d4/d5/d6/d7/d8/d9/empty\" && "
             "genisoimage -quiet -input-charset utf-8 -R -J -o \"$ISO\" \"$SRC\"",
     .oracle = "7z", // xorriso shows the relocation folder itself
     .needs = "7z",
     .copy_quiet = true},
    // Held by both Joliet and UDF, counted once.
    {.name = "genisoimage_rock_ridge_joliet_udf_hide",
     .make = "genisoimage -quiet -input-charset utf-8 -R -J -udf -hide run.sh -o \"$ISO\" \"$SRC\"",
     .oracle = "7z",
     .copy_says = {"1 entry is held only in the image's Joliet names", "'/run.sh'"},
     .needs = "7z"},
    // genisoimage's UDF tree follows its Joliet one: hidden from Joliet is ISO 9660 alone.
    {.name = "genisoimage_joliet_udf_hide_joliet",
     .make = "genisoimage -quiet -input-charset utf-8 -J -udf -hide-joliet a.txt -o \"$ISO\" \"$SRC\"",
     .oracle = "7z",
     .copy_says = {"1 entry is held only in the image's ISO 9660 names", "'/A.TXT'"},
     .needs = "7z"},
    {.name = "genisoimage_joliet_udf_hide_from_iso9660_only",
     .make = "genisoimage -quiet -input-charset utf-8 -J -udf -hide a.txt -o \"$ISO\" \"$SRC\"",
     .oracle = "7z",
     .needs = "7z",
     .copy_quiet = true},
    // Data outside the file tree, which a rebuilt image does not carry.
    {.name = "genisoimage_hfs",
     .make = unusual_images::hfs,
     .oracle = "xorriso",
     .list_says = {"data outside its files and folders: in its first 16 blocks"},
     .extract_says = {"data outside its files and folders: in its first 16 blocks"},
     .copy_says = {"data outside its files and folders: in its first 16 blocks"}},
    {.name = "xorriso_append_partition",
     .make = "head -c 65536 /dev/urandom > efi.img && "
             "xorriso -as mkisofs -R -J -append_partition 2 0xef efi.img -o \"$ISO\" \"$SRC\"",
     .oracle = "xorriso",
     .list_says = {"in its first 16 blocks", "bytes after the end of its volume"},
     .extract_says = {"bytes after the end of its volume"},
     .copy_says = {"in its first 16 blocks", "bytes after the end of its volume"}},
    {.name = "grub_rescue_hybrid_mbr",
     .make = "cp /usr/lib/grub-rescue/grub-rescue-cdrom.iso \"$ISO\"",
     .oracle = "xorriso",
     .list_says = {"El Torito boot records", "in its first 16 blocks"},
     .extract_says = {"El Torito boot records", "in its first 16 blocks"},
     .copy_says = {"El Torito boot records", "in its first 16 blocks"},
     .needs = "/usr/lib/grub-rescue/grub-rescue-cdrom.iso"}, // Debian's grub-rescue-pc
    {.name = "genisoimage_joliet_udf",
     .make = "genisoimage -quiet -input-charset utf-8 -J -udf -o \"$ISO\" \"$SRC\"",
     .oracle = "7z"},
    // Two records under one name in a folder: the second is left out, and said to be.
    {.name = "genisoimage_joliet_twins",
     .make = "printf one > \"$SRC/a;b.txt\"; printf two > \"$SRC/a_b.txt\"\n"
             "genisoimage -quiet -input-charset utf-8 -J -o \"$ISO\" \"$SRC\"",
     .oracle = "7z",
     .list_says = {"1 entry was left out because it is a second entry stored under that name: '/a_b.txt'"},
     .copy_says = {"1 entry was left out because it is a second entry stored under that name: '/a_b.txt'"},
     .never_says = "cannot be used on this system"},
    {.name = "iso9660_twins",
     .make = "printf beta > \"$SRC/b.txt\"; genisoimage -quiet -o \"$ISO\" \"$SRC\"\n"
             "perl -0777 -pi -e 's/\\x07B\\.TXT;1/\\x07A.TXT;1/' \"$ISO\"",
     .oracle = "7z",
     .list_says = {"1 entry was left out because it is a second entry stored under that name: '/A.TXT'"},
     .copy_says = {"1 entry was left out because it is a second entry stored under that name: '/A.TXT'"},
     .never_says = "cannot be used on this system"},
    {.name = "rock_ridge_twins",
     .make = "printf beta > \"$SRC/b.txt\"; genisoimage -quiet -R -o \"$ISO\" \"$SRC\"\n"
             "perl -0777 -pi -e 's/NM\\x0a\\x01\\x00b\\.txt/NM\\x0a\\x01\\x00a.txt/' \"$ISO\"",
     .oracle = "", // xorriso shows the twin under a name of its own making ("a______.txt")
     .list_says = {"1 entry was left out because it is a second entry stored under that name: '/a.txt'"},
     .copy_says = {"1 entry was left out because it is a second entry stored under that name: '/a.txt'"},
     .never_says = "cannot be used on this system"},
    // One record length of /sub made odd: /sub is read up to it, and named.
    {.name = "damaged_record_length",
     .make = "genisoimage -quiet -R -J -o \"$ISO\" \"$SRC\"\n"
             "perl -0777 -pi -e 's/(.)(.{31}\\x07B\\.BIN;1)/chr(ord($1) + 1) . $2/se' \"$ISO\"",
     .oracle = "xorriso",
     .copy_says = {"'/sub'", "damaged directory record"}},
    {.name = "xorriso_zisofs2",
     .make = unusual_images::zisofs2,
     .oracle = "xorriso"},
    // A compressor the reader does not know costs that file alone, said as such.
    {.name = "zisofs2_unknown_compressor",
     .make = unusual_images::zisofs2_unknown_compressor,
     .oracle = "xorriso",
     .list_says = {"compression is not supported: '/sub/b.bin'"},
     .extract_status = 1,
     .extract_says = {"compression is not supported: '/sub/b.bin'"},
     .copy_says = {"compression is not supported: '/sub/b.bin'"},
     .never_says = "damaged"},
    // Cut short, as by an interrupted download: every file lists, the whole ones extract, a save is refused.
    {.name = "grub_rescue_cut_short",
     .make = "f=/usr/lib/grub-rescue/grub-rescue-cdrom.iso; head -c $(( $(stat -c %s $f) * 6 / 10 )) $f > \"$ISO\"",
     .oracle = "",
     .list_says = {"The image is shorter than it claims", "files lie past its end"},
     .extract_status = 1,
     .extract_says = {"not extracted: '/boot/grub/i386-pc/zstd.mod': its data lies past the end of the image"},
     .copy_status = 1,
     .copy_says = {"The image cannot be saved", "/boot/grub/i386-pc/"},
     .needs = "/usr/lib/grub-rescue/grub-rescue-cdrom.iso"},
    {.name = "own_image_cut_short",
     .make = "\"$ISOTOOL\" build --joliet --rock-ridge \"$SRC\" whole.iso\n"
             "head -c $(( $(stat -c %s whole.iso) - 2048 )) whole.iso > \"$ISO\"",
     .oracle = "",
     .list_says = {"1 file lies past its end and cannot be read: '/sub/deep/c.txt'"},
     .extract_status = 1,
     .extract_says = {"not extracted: '/sub/deep/c.txt'"},
     .copy_status = 1,
     .copy_says = {"1 file lies past the end of the opened image", "/sub/deep/c.txt"}},
    // What cannot be read at all still fails the open, and says where.
    {.name = "own_image_cut_before_its_root_folder",
     .make = "\"$ISOTOOL\" build --joliet --rock-ridge \"$SRC\" whole.iso\nhead -c $(( 2048 * 17 )) whole.iso > \"$ISO\"",
     .oracle = "",
     .list_status = 1,
     .list_says = {"Directory at block", "lies past the end of the image"},
     .extract_status = 1,
     .copy_status = 1,
     .copy_says = {"lies past the end of the image"}},
    // UDF of kinds not read: said plainly, without a hint of damage; beside ISO 9660, passed by.
    {.name = "mkudffs_cdr",
     .make = "mkudffs --media-type=cdr \"$ISO\" 3000 >/dev/null",
     .oracle = "",
     .list_status = 1,
     .list_says = {"virtual partition", "which is not supported"},
     .extract_status = 1,
     .copy_status = 1,
     .needs = "mkudffs",
     .never_says = "corrupted"},
    {.name = "mkudffs_cdrw",
     .make = unusual_images::mkudffs_cdrw,
     .oracle = "",
     .list_status = 1,
     .list_says = {"sparable partition", "which is not supported"},
     .extract_status = 1,
     .copy_status = 1,
     .needs = "mkudffs",
     .never_says = "corrupted"},
    {.name = "mkudffs_dvdrw",
     .make = "truncate -s 6M \"$ISO\"; mkudffs --media-type=dvdrw \"$ISO\" >/dev/null",
     .oracle = "",
     .list_status = 1,
     .list_says = {"sparable partition", "which is not supported"},
     .extract_status = 1,
     .copy_status = 1,
     .needs = "mkudffs",
     .never_says = "corrupted"},
    {.name = "iso9660_beside_sparable_udf",
     .make = unusual_images::iso9660_beside_sparable_udf,
     .oracle = "xorriso",
     .list_says = {"sparable partition", "shown through its Joliet names"},
     .copy_says = {"sparable partition"}},
    {.name = "random_data",
     .make = unusual_images::random_data,
     .oracle = "",
     .list_status = 1,
     .list_says = {"The file is not an ISO 9660 image"},
     .extract_status = 1,
     .extract_says = {"The file is not an ISO 9660 image"},
     .copy_status = 1,
     .copy_says = {"The file is not an ISO 9660 image"}},
    // Warnings that say no more than is true: a partition counted without the zeros after it, a
    // damaged record that is no cut-short image, a record damaged in one name space alone, a volume
    // size too small whose files all save, and what AAIP entries carry.
    {.name = "xorriso_append_partition_counted_without_padding",
     .make = unusual_images::appended_partition_512k,
     .oracle = "xorriso",
     .list_says = {"in 524,288 bytes after the end of its volume"},
     .copy_says = {"in 524,288 bytes after the end of its volume"}},
    {.name = "file_record_past_the_end_of_a_whole_image",
     .make = unusual_images::record_past_end,
     .oracle = "xorriso",
     .list_says = {"1 file was left out because its record is damaged", "'/sub/b.bin'"},
     .extract_status = 1,
     .extract_says = {"1 file was left out because its record is damaged", "'/sub/b.bin'"},
     .copy_says = {"1 file was left out because its record is damaged",
                   "'/sub/b.bin'. The saved image will not contain it."},
     .never_says = "shorter than it claims"},
    {.name = "joliet_record_alone_damaged",
     .make = unusual_images::joliet_record_damaged,
     .oracle = "xorriso",
     .copy_quiet = true},
    {.name = "volume_size_too_small",
     .make = unusual_images::volume_size_too_small,
     .oracle = "xorriso",
     .copy_quiet = true,
     .never_says = "after the end of its volume"},
    {.name = "xorriso_xattrs_and_acl",
     .make = unusual_images::xattrs_and_acl,
     .oracle = "xorriso",
     .list_says = {"2 entries carry extended attributes or ACLs", "'/a.txt', '/run.sh'"},
     .copy_says = {"2 entries carry extended attributes or ACLs, which the editor does not keep: '/a.txt', "
                   "'/run.sh'. The saved image will not contain them."},
     .never_says = "MD5"},
    {.name = "xorriso_md5_checksums",
     .make = unusual_images::md5_checksums,
     .oracle = "xorriso",
     .list_says = {"entries carry MD5 checksums"},
     .copy_says = {"entries carry MD5 checksums, which the editor does not keep", "'/a.txt'"},
     .never_says = "extended attributes"},
    // A damaged UDF part beside whole ISO 9660, Rock Ridge and Joliet trees: passed by, and said;
    // UDF alone, damaged, still fails the open. UDF in blocks of 512 or 4096 bytes is read.
    {.name = "udf_bad_file_entry_checksum_beside_iso9660",
     .make = unusual_images::udf_bad_file_entry_checksum,
     .oracle = "xorriso",
     .list_says = {"UDF part is damaged and is not used", "descriptor tag 261 has a bad tag checksum"},
     .extract_says = {"UDF part is damaged and is not used"},
     .copy_says = {"UDF part is damaged and is not used"}},
    {.name = "udf_folder_loop_beside_iso9660",
     .make = unusual_images::udf_folder_loop,
     .oracle = "xorriso",
     .list_says = {"UDF part is damaged and is not used", "a directory loop"},
     .extract_says = {"a directory loop"},
     .copy_says = {"a directory loop"}},
    {.name = "udf_alone_damaged",
     .make = "genisoimage -quiet -input-charset utf-8 -udf -o \"$ISO\" \"$SRC\"\n"
             "python3 \"$TOOLS\"/damage_udf.py \"$ISO\" file_entry_tag_checksum\n"
             "printf '\\003' | dd of=\"$ISO\" bs=1 seek=32768 conv=notrunc status=none", // no primary descriptor
     .oracle = "",
     .list_status = 1,
     .list_says = {"Invalid UDF: file entry at partition 0 block", "bad tag checksum"},
     .extract_status = 1,
     .copy_status = 1,
     .copy_says = {"bad tag checksum"},
     .never_says = "UDF part is damaged"},
    {.name = "mkudffs_hard_disk_empty",
     .make = unusual_images::mkudffs_hard_disk,
     .oracle = "7z",
     .needs = "mkudffs",
     .copy_quiet = true},
    {.name = "mkudffs_hard_disk_with_files",
     .make = "truncate -s 20M \"$ISO\"; mkudffs --media-type=hd \"$ISO\" >/dev/null\n"
             "python3 \"$TOOLS\"/add_udf_files.py \"$ISO\"",
     .oracle = "7z",
     .needs = "mkudffs",
     .copy_quiet = true},
    {.name = "mkudffs_blocks_of_4096_with_files",
     .make = "truncate -s 20M \"$ISO\"; mkudffs --blocksize=4096 \"$ISO\" >/dev/null\n"
             "python3 \"$TOOLS\"/add_udf_files.py \"$ISO\"",
     .oracle = "", // 7z does not read UDF in 4096-byte blocks
     .needs = "mkudffs",
     .copy_quiet = true},
    // The anchor finds the volume, as other readers find it, and the warning says why.
    {.name = "mkudffs_recognition_sequence_spoiled",
     .make = unusual_images::mkudffs_recognition_sequence_spoiled,
     .oracle = "7z",
     .list_says = {"the volume recognition sequence at byte 32768 names no UDF descriptor"},
     .extract_says = {"the UDF volume was read by its anchor"},
     .copy_says = {"the UDF volume was read by its anchor"},
     .needs = "mkudffs"},
    // One entry extract cannot write costs it alone: the others are written, it is named, exit 1.
    {.name = "latin1_rock_ridge_name_too_long_for_the_disk",
     .make = unusual_images::latin1_long_name,
     .oracle = "",
     .extract_status = 1,
     .extract_says = {"not extracted: '/", "the name is too long for the target's file system"},
     .extract_writes = {"a.txt", "run.sh", "sub/b.bin", "sub/deep/c.txt"}},
    {.name = "folder_in_the_way_of_an_extracted_file",
     .make = "mkdir -p x/sub/b.bin && xorriso -as mkisofs -R -J -o \"$ISO\" \"$SRC\"",
     .oracle = "xorriso",
     .extract_status = 1,
     .extract_says = {"not extracted: '/sub/b.bin': a folder of that name is in the way at "},
     .extract_writes = {"a.txt", "run.sh", "sub/deep/c.txt"},
     .copy_quiet = true},
    {.name = "damaged_zisofs_data",
     .make = unusual_images::damaged_zisofs,
     .oracle = "", // xorriso stops at the damaged file
     .extract_status = 1,
     .extract_says = {"not extracted: '/sub/b.bin': its data in the image cannot be read"},
     .extract_writes = {"a.txt", "run.sh", "sub/deep/c.txt"},
     .copy_status = 1, // a save reads every file
     .copy_says = {"/sub/b.bin", "is damaged"},
     .never_says = ".part"},
    // Spoiled ZF fields and record size of a file whose own header is sound: it is read by that
    // header, as xorriso reads it, and a warning says what was odd.
    {.name = "zisofs_fields_spoiled",
     .make = unusual_images::zisofs_fields_spoiled,
     .oracle = "xorriso",
     .list_says = {"gives a header of 1020 bytes where its own header gives 16 bytes",
                   "its record gives a stored size of ", "it was read as its own header gives"},
     .extract_says = {"it was read as its own header gives"},
     .copy_says = {"it was read as its own header gives"},
     .never_says = "damaged",
     .extracts = {{"/a.txt", "/a.txt"}, {"/run.sh", "/run.sh"}, {"/sub/b.bin", "/sub/b.bin"},
                  {"/sub/deep/c.txt", "/sub/deep/c.txt"}}},
    // Rock Ridge entries without a usable NM (none, a damaged one, or none read at all): the ISO 9660
    // name without its version names them, and every command finds them by it. xorriso reads the
    // name bytes of a flagged or overlong NM; the copy is then checked by the extraction alone.
    {.name = "rock_ridge_nm_unknown_signature",
     .make = XORRISO_WITH_SPOILED_NM("nm-signature"),
     .oracle = "xorriso",
     .copy_quiet = true,
     .extracts = iso9660_named_a_and_sub},
    {.name = "rock_ridge_nm_current_flag",
     .make = XORRISO_WITH_SPOILED_NM("nm-current"),
     .oracle = "",
     .copy_quiet = true,
     .extracts = iso9660_named_a_and_sub},
    {.name = "rock_ridge_nm_parent_flag",
     .make = XORRISO_WITH_SPOILED_NM("nm-parent"),
     .oracle = "",
     .copy_quiet = true,
     .extracts = iso9660_named_a_and_sub},
    {.name = "rock_ridge_nm_too_short",
     .make = XORRISO_WITH_SPOILED_NM("nm-short"),
     .oracle = "xorriso",
     .copy_quiet = true,
     .extracts = iso9660_named_a_and_sub},
    {.name = "rock_ridge_nm_too_long",
     .make = XORRISO_WITH_SPOILED_NM("nm-long"),
     .oracle = "",
     .copy_quiet = true,
     .extracts = iso9660_named_a_and_sub},
    {.name = "rock_ridge_nm_of_length_3",
     .make = XORRISO_WITH_SPOILED_NM("nm-len-3"),
     .oracle = "xorriso",
     .copy_quiet = true,
     .extracts = iso9660_named_a_and_sub},
    {.name = "rock_ridge_first_entry_of_length_3",
     .make = XORRISO_WITH_SPOILED_NM("first-len-3"),
     .oracle = "xorriso",
     .copy_quiet = true,
     .extracts = iso9660_named_a_and_sub},
    // Rock Ridge that cannot be read at all beside a whole Joliet tree: shown through Joliet, and said.
    {.name = "rock_ridge_sp_skip_spoiled",
     .make = unusual_images::rock_ridge_sp_skip_spoiled,
     .oracle = "7z", // xorriso shows the upper-case ISO 9660 names
     .list_says = {"Rock Ridge data could not be read", "shown through its Joliet names"},
     .extract_says = {"Rock Ridge data could not be read"},
     .copy_says = {"Rock Ridge data could not be read", "modes and owners will not be kept"},
     .needs = "7z",
     .extracts = joliet_named},
    {.name = "rock_ridge_sp_check_bytes_spoiled",
     .make = unusual_images::rock_ridge_sp_check_spoiled,
     .oracle = "7z",
     .list_says = {"Rock Ridge data could not be read"},
     .copy_says = {"Rock Ridge data could not be read"},
     .needs = "7z",
     .extracts = joliet_named},
    {.name = "rock_ridge_sp_length_spoiled",
     .make = unusual_images::rock_ridge_sp_length_spoiled,
     .oracle = "xorriso", // reads it through Joliet, as the editor does
     .list_says = {"Rock Ridge data could not be read"},
     .copy_says = {"Rock Ridge data could not be read"},
     .extracts = joliet_named},
    // Reader: child links that loop, record flags that lie, fields other readers look past, no file.
    {.name = "rock_ridge_child_link_loop",
     .make = unusual_images::child_link_loop,
     .oracle = "7z", // xorriso follows the loop without end
     .list_says = {"1 folder was left out because its Rock Ridge child link", "'/a/a/a/a/a/a/a/a'"},
     .extract_says = {"Rock Ridge child link", "'/a/a/a/a/a/a/a/a'"},
     .copy_says = {"Rock Ridge child link", "'/a/a/a/a/a/a/a/a'"},
     .needs = "7z"},
    {.name = "rock_ridge_child_link_to_ancestor_renamed",
     .make = unusual_images::child_link_to_ancestor_renamed,
     .oracle = "7z",
     .list_says = {"Rock Ridge child link", "'/d1/d2/d3/d4/d5/d6/d7/d8'"},
     .extract_says = {"'/d1/d2/d3/d4/d5/d6/d7/d8'"},
     .copy_says = {"'/d1/d2/d3/d4/d5/d6/d7/d8'"},
     .needs = "7z",
     .never_says = "Could not find path"},
    {.name = "rock_ridge_file_flagged_folder",
     .make = unusual_images::rock_ridge_file_flagged_folder,
     .oracle = "xorriso",
     .copy_quiet = true},
    {.name = "rock_ridge_folder_flag_cleared",
     .make = "xorriso -as mkisofs -R -J -o \"$ISO\" \"$SRC\" 2>/dev/null && "
             "python3 \"$TOOLS\"/patch_iso_fields.py \"$ISO\" clear-dir-flag /SUB",
     .oracle = "xorriso",
     .copy_quiet = true},
    {.name = "iso9660_file_flagged_folder",
     .make = unusual_images::iso9660_file_flagged_folder,
     .oracle = "xorriso", // leaves /A.TXT out without a word
     .list_says = {"1 entry was left out because its directory record is damaged", "'/A.TXT'"},
     .extract_says = {"'/A.TXT'"},
     .copy_says = {"'/A.TXT'"}},
    {.name = "root_length_zero",
     .make = "xorriso -as mkisofs -R -J -o \"$ISO\" \"$SRC\" 2>/dev/null && "
             "python3 \"$TOOLS\"/patch_iso_fields.py \"$ISO\" root-length 0",
     .oracle = "xorriso",
     .list_says = {"records a length of 0 bytes; 2048 were read, as its own dot record gives"},
     .extract_says = {"records a length of 0 bytes"},
     .copy_says = {"records a length of 0 bytes"}},
    {.name = "root_length_huge",
     .make = unusual_images::root_length_huge,
     .oracle = "xorriso",
     .list_says = {"records a length of 2147483647 bytes"},
     .extract_says = {"records a length of 2147483647 bytes"},
     .copy_says = {"records a length of 2147483647 bytes"}},
    {.name = "block_size_zero",
     .make = unusual_images::block_size_zero,
     .oracle = "xorriso",
     .list_says = {"a logical block size of 0 bytes; the image was read in blocks of 2048"},
     .extract_says = {"a logical block size of 0 bytes"},
     .copy_says = {"a logical block size of 0 bytes"}},
    {.name = "block_size_4096",
     .make = "xorriso -as mkisofs -R -J -o \"$ISO\" \"$SRC\" 2>/dev/null && "
             "python3 \"$TOOLS\"/patch_iso_fields.py \"$ISO\" block-size 4096",
     .oracle = "xorriso",
     .list_says = {"a logical block size of 4096 bytes"},
     .extract_says = {"a logical block size of 4096 bytes"},
     .copy_says = {"a logical block size of 4096 bytes"}},
    {.name = "fifo",
     .make = unusual_images::fifo,
     .oracle = "",
     .list_status = 1,
     .list_says = {"it is a named pipe (FIFO); an image is read from a file or a disk only"},
     .extract_status = 1,
     .extract_says = {"named pipe (FIFO)"},
     .copy_status = 1,
     .copy_says = {"named pipe (FIFO)"},
     .never_says = "corrupted"},
    {.name = "character_device",
     .make = "ln -s /dev/zero \"$ISO\"",
     .oracle = "",
     .list_status = 1,
     .list_says = {"it is a character device"},
     .extract_status = 1,
     .copy_status = 1,
     .copy_says = {"it is a character device"},
     .never_says = "corrupted"},
    // A UDF part passed by names the names the image is shown through instead.
    {.name = "udf_damaged_beside_joliet_alone",
     .make = "genisoimage -quiet -input-charset utf-8 -J -udf -o \"$ISO\" \"$SRC\"\n"
             "python3 \"$TOOLS\"/damage_udf.py \"$ISO\" file_entry_tag_checksum",
     .oracle = "xorriso",
     .list_says = {"UDF part is damaged and is not used", "shown through its Joliet names"},
     .copy_says = {"shown through its Joliet names"},
     .never_says = "ISO 9660 names"},
    {.name = "udf_damaged_beside_rock_ridge",
     .make = unusual_images::udf_bad_file_entry_checksum,
     .oracle = "xorriso",
     .list_says = {"shown through its Rock Ridge names"},
     .never_says = "ISO 9660 names"},
};
// clang-format on

#undef XORRISO_WITH_SPOILED_NM

} // namespace unusual_rows
