#include <application/renderers/visualizer/icon_glyph.h>

#include <algorithm>

namespace quillet {

namespace {

// Code points of the Material Icons font (Apache 2.0, Debian's
// fonts-material-design-icons-iconfont). Each line: name, light, filled.
constexpr IconGlyph sameGlyph(char32_t c) { return {c, c}; }

constexpr IconTableEntry iconEntries[] = {
    // Tools; several kinds pick their glyph by an option.
    // Area, rectangle select and full screen each look their own.
    {"tool.area", sameGlyph(0xef52)},              // highlight_alt
    {"tool.barcode.code128", sameGlyph(0xe8f3)},        // view_week
    {"tool.barcode.dataMatrix", sameGlyph(0xe42a)},     // view_comfy
    {"tool.barcode.qrCode", {0xe00a, 0xef6b}},     // qr_code_2, qr_code
    {"tool.collection", {0xe02e, 0xe3b6}},         // library_add, collections
    {"tool.eraser.path", sameGlyph(0xf0ff)},            // cleaning_services
    {"tool.eraser.stroke", {0xe665, 0xe664}},      // auto_fix_off, auto_fix_normal
    {"tool.export", {0xe6b8, 0xe2c6}},             // ios_share, file_upload
    {"tool.eyeDropper", sameGlyph(0xe3b8)},             // colorize
    {"tool.fullScreen", sameGlyph(0xe5d0)},             // fullscreen
    {"tool.grid", {0xf016, 0xe3ec}},               // grid_4x4, grid_on
    {"tool.hand", {0xebb9, 0xe925}},               // pan_tool_alt, pan_tool
    {"tool.import", {0xe884, 0xf090}},             // get_app, download
    {"tool.label.markdown", {0xe26c, 0xef42}},     // notes, article
    {"tool.label.text", {0xe262, 0xe264}},         // text_fields, title
    {"tool.laser", sameGlyph(0xe3e4)},                  // flare
    {"tool.pen.highlighterCircle", sameGlyph(0xe25f)},  // highlight
    {"tool.pen.pen", {0xf035, 0xe3c9}},            // mode_edit_outline, edit
    {"tool.pen.penNib", {0xe22b, 0xea3e}},         // border_color, history_edu
    {"tool.pen.pencil", sameGlyph(0xe150)},             // create
    {"tool.pen.pencilSimple", sameGlyph(0xe746)},       // draw
    {"tool.polygon", {0xe922, 0xebbb}},            // timeline, polyline
    {"tool.presentation", {0xe41b, 0xeaf0}},       // slideshow, co_present
    {"tool.redo", sameGlyph(0xe15a)},                   // redo
    {"tool.ruler", sameGlyph(0xe41c)},                  // straighten
    {"tool.select.lasso", sameGlyph(0xe155)},           // gesture
    {"tool.select.rectangle", {0xe8d9, 0xe162}},   // tab_unselected, select_all
    {"tool.shape.circle", {0xe836, 0xef4a}},       // radio_button_unchecked, circle
    {"tool.shape.line", sameGlyph(0xf108)},             // horizontal_rule
    {"tool.shape.rectangle", {0xe3c6, 0xeb36}},    // crop_square, square
    {"tool.shape.triangle", sameGlyph(0xe86b)},         // change_history
    {"tool.spacer.horizontal", sameGlyph(0xe014)},      // horizontal_distribute
    {"tool.spacer.vertical", sameGlyph(0xe076)},        // vertical_distribute
    {"tool.stamp", sameGlyph(0xe982)},                  // approval
    {"tool.table", {0xf1be, 0xe265}},              // table_view, table_chart
    {"tool.texture", {0xe3e9, 0xe421}},            // gradient, texture
    {"tool.undo", sameGlyph(0xe166)},                   // undo

    // The tool bar's own buttons.
    {"toolbar.add", sameGlyph(0xe145)},       // add
    {"toolbar.document", sameGlyph(0xe873)},  // description
    {"toolbar.lock", {0xe899, 0xe897}},       // lock_open, lock

    // The element menu.
    {"menu.paste", sameGlyph(0xe14f)},       // content_paste
    {"menu.cut", sameGlyph(0xe14e)},         // content_cut
    {"menu.copy", sameGlyph(0xe14d)},        // content_copy
    {"menu.duplicate", sameGlyph(0xe3bb)},   // control_point_duplicate
    {"menu.delete", sameGlyph(0xe872)},      // delete
    {"menu.arrange", sameGlyph(0xe882)},     // flip_to_front
    {"menu.operations", sameGlyph(0xe5d4)},  // more_vert
    {"menu.properties", sameGlyph(0xe429)},  // tune
    {"menu.edit", sameGlyph(0xe3c9)},        // edit
    {"menu.export", sameGlyph(0xe6b8)},      // ios_share

    // Buttons of the dialogs.
    {"dialog.show", sameGlyph(0xe8f4)},          // visibility
    {"dialog.hide", sameGlyph(0xe8f5)},          // visibility_off
    {"dialog.camera", sameGlyph(0xe412)},        // photo_camera
    {"dialog.camera.front", sameGlyph(0xe3b1)},  // camera_front

    // The template dialog.
    {"template.favorite", {0xe87e, 0xe87d}},     // favorite_border, favorite
    {"template.file", sameGlyph(0xe24d)},        // insert_drive_file
    {"template.export", sameGlyph(0xe6b8)},      // ios_share
    {"template.help", sameGlyph(0xe887)},        // help
    {"template.create", sameGlyph(0xe145)},      // add
    {"template.close", sameGlyph(0xe5cd)},       // close
    {"template.refresh", sameGlyph(0xe5d5)},     // refresh
    {"template.search", sameGlyph(0xe8b6)},      // search
    {"template.invert", sameGlyph(0xe8d4)},      // swap_horiz
    {"template.selectAll", sameGlyph(0xe162)},   // select_all
    {"template.deselect", sameGlyph(0xebb6)},    // deselect
    {"template.overrideTools", sameGlyph(0xe869)},  // build
    {"template.delete", sameGlyph(0xe872)},      // delete
    {"template.light", sameGlyph(0xe518)},       // light_mode
    {"template.dark", sameGlyph(0xe51c)},        // dark_mode

    // The style sheet dialog.
    {"style.sheet", sameGlyph(0xe41d)},          // style
    {"style.general", sameGlyph(0xe429)},        // tune
    {"style.paragraph", sameGlyph(0xe8d2)},      // subject
    {"style.text", sameGlyph(0xe262)},           // text_fields
    {"style.name", sameGlyph(0xe264)},           // title
    {"style.add", sameGlyph(0xe145)},            // add
    {"style.addElement", sameGlyph(0xe03b)},     // playlist_add
    {"style.rename", sameGlyph(0xe3c9)},         // edit
    {"style.delete", sameGlyph(0xe872)},         // delete
    {"style.remove", sameGlyph(0xe15d)},         // remove_circle_outline
    {"style.alignLeft", sameGlyph(0xe236)},      // format_align_left
    {"style.alignCenter", sameGlyph(0xe234)},    // format_align_center
    {"style.alignRight", sameGlyph(0xe237)},     // format_align_right
    {"style.justify", sameGlyph(0xe235)},        // format_align_justify

    // The property card: kinds without a tool or element icon and its buttons.
    {"selection.element", {0xe1bd, 0xe1bd}},     // widgets
    {"selection.tool", sameGlyph(0xe869)},       // build
    {"selection.area", {0xe3c2, 0xef52}},        // crop_free, highlight_alt
    {"selection.document", sameGlyph(0xe873)},   // description
    {"property.pin", {0xf10d, 0xf10d}},          // push_pin
    {"property.delete", sameGlyph(0xe872)},      // delete
    {"property.help", sameGlyph(0xe887)},        // help
    {"property.close", sameGlyph(0xe5cd)},       // close
    {"property.resize", sameGlyph(0xe945)},      // drag_indicator
    {"property.savePreset", sameGlyph(0xe161)},  // save
    {"property.hitMode", sameGlyph(0xe3c2)},     // crop_free
    {"property.eraseAll", sameGlyph(0xe872)},    // delete
    {"property.removeColor", sameGlyph(0xe23c)},  // format_color_reset
    {"property.constraints", sameGlyph(0xe3be)},  // crop
    {"property.rename", sameGlyph(0xe3c9)},       // edit
    {"property.moveToLayer", sameGlyph(0xe53b)},  // layers

    // Choices of the shape, area and laser panels.
    {"strokeStyle.solid", sameGlyph(0xf108)},        // horizontal_rule
    {"strokeStyle.dotted", sameGlyph(0xe5d3)},       // more_horiz
    {"aspectRatio.square", {0xe3c6, 0xeb36}},        // crop_square, square
    {"aspectRatio.portrait", sameGlyph(0xe3c5)},     // crop_portrait
    {"aspectRatio.landscape", sameGlyph(0xe3c3)},    // crop_landscape
    {"laserAnimation.fade", sameGlyph(0xe3a5)},      // blur_on
    {"laserAnimation.path", sameGlyph(0xe922)},      // timeline

    // What the asset tool imports.
    {"importType.camera", {0xef68, 0xe412}},    // photo_camera_back, photo_camera
    {"importType.document", sameGlyph(0xe873)},      // description
    {"importType.file", {0xe9fc, 0xe2c6}},      // upload_file, file_upload
    {"importType.image", {0xe3c4, 0xe3f4}},     // crop_original, image
    {"importType.markdown", {0xe26c, 0xef42}},  // notes, article
    {"importType.notebook", sameGlyph(0xea19)},      // menu_book: OneNote and Xournal++
    {"importType.pdf", sameGlyph(0xe415)},           // picture_as_pdf
    {"importType.svg", sameGlyph(0xe746)},           // draw
    {"importType.svgText", sameGlyph(0xe86f)},       // code

    // Element kinds; images, Markdown, PDF and SVG look as their file types do.
    {"element.image", {0xe3c4, 0xe3f4}},
    {"element.markdown", {0xe26c, 0xef42}},
    {"element.pdf", sameGlyph(0xe415)},
    {"element.pen", sameGlyph(0xe746)},      // draw
    {"element.polygon", sameGlyph(0xebbb)},  // polyline
    {"element.shape.circle", {0xe836, 0xef4a}},
    {"element.shape.line", sameGlyph(0xf108)},
    {"element.shape.rectangle", {0xe3c6, 0xeb36}},
    {"element.shape.triangle", sameGlyph(0xe86b)},
    {"element.svg", sameGlyph(0xe746)},
    {"element.table", {0xf1be, 0xe265}},
    {"element.text", {0xe262, 0xe264}},
    {"element.texture", {0xe3e9, 0xe421}},

    // File types.
    {"fileType.archive", sameGlyph(0xe1a1)},   // inventory_2
    {"fileType.image", {0xe3c4, 0xe3f4}},
    {"fileType.markdown", {0xe26c, 0xef42}},
    {"fileType.note", {0xf1fc, 0xe06f}},  // sticky_note_2, note
    {"fileType.notebook", sameGlyph(0xea19)},  // menu_book: OneNote and Xournal++
    {"fileType.page", sameGlyph(0xe24d)},      // insert_drive_file
    {"fileType.pdf", sameGlyph(0xe415)},
    {"fileType.rawText", sameGlyph(0xf1c6)},   // text_snippet
    {"fileType.svg", sameGlyph(0xe746)},

    // Sync states of a file.
    {"sync.conflict", sameGlyph(0xe629)},      // sync_problem
    {"sync.loading", sameGlyph(0xe88b)},       // hourglass_empty
    {"sync.localLatest", sameGlyph(0xe2c3)},   // cloud_upload
    {"sync.offline", sameGlyph(0xe2c1)},       // cloud_off
    {"sync.remoteLatest", sameGlyph(0xe2c0)},  // cloud_download
    {"sync.synced", {0xe2c2, 0xe2bf}},    // cloud_queue, cloud_done

    // Storage connections and the settings of the data.
    {"storage.local", sameGlyph(0xe2c7)},          // folder
    {"storage.dav", sameGlyph(0xe2bd)},            // cloud
    {"storage.default", {0xe83a, 0xe838}},         // star_border, star
    {"storage.folder", sameGlyph(0xe2c8)},         // folder_open
    {"storage.backup", sameGlyph(0xe864)},         // backup
    {"storage.sync", sameGlyph(0xe627)},           // sync
    {"storage.key", sameGlyph(0xe73c)},            // vpn_key
    {"storage.fileName", sameGlyph(0xe873)},       // description

    // The pack dialogs: the editor's sections and the manager.
    {"pack.general", sameGlyph(0xe88e)},     // info
    {"pack.components", sameGlyph(0xe1bd)},  // widgets
    {"pack.styles", sameGlyph(0xe41d)},      // style
    {"pack.palettes", sameGlyph(0xe40a)},    // palette
    {"pack.textures", sameGlyph(0xe421)},    // texture
    {"pack.fonts", sameGlyph(0xe167)},       // font_download
    {"pack.toolbars", sameGlyph(0xe8e9)},    // view_agenda
    {"pack.tools", sameGlyph(0xe869)},       // build
    {"pack.package", sameGlyph(0xe1a1)},     // inventory_2
    {"pack.add", sameGlyph(0xe145)},         // add
    {"pack.edit", sameGlyph(0xe3c9)},        // edit
    {"pack.more", sameGlyph(0xe5d4)},        // more_vert
    {"pack.search", sameGlyph(0xe8b6)},      // search
    {"pack.warning", sameGlyph(0xe002)},     // warning
    {"pack.close", sameGlyph(0xe5cd)},       // close
    {"pack.menu", sameGlyph(0xe5d2)},        // menu
    // The collaboration dialogs.
    {"collaboration.fenrow", sameGlyph(0xe9f4)},     // hub
    {"collaboration.webSocket", sameGlyph(0xeb2f)},  // lan
    {"collaboration.options", sameGlyph(0xe429)},    // tune
    {"collaboration.info", sameGlyph(0xe88e)},       // info
    {"collaboration.start", sameGlyph(0xe037)},      // play_arrow
    {"collaboration.copy", sameGlyph(0xe14d)},       // content_copy
    // The files view: its entries' actions, its bars.
    {"files.star", {0xe83a, 0xe838}},         // star_border, star
    {"files.move", sameGlyph(0xe675)},        // drive_file_move
    {"files.rename", sameGlyph(0xe3c9)},      // edit
    {"files.delete", sameGlyph(0xe872)},      // delete
    {"files.export", sameGlyph(0xe6b8)},      // ios_share
    {"files.more", sameGlyph(0xe5d4)},        // more_vert
    {"files.up", sameGlyph(0xe5d8)},          // arrow_upward
    {"files.create", sameGlyph(0xe145)},      // add
    {"files.refresh", sameGlyph(0xe5d5)},     // refresh
    {"files.grid", sameGlyph(0xe9b0)},        // grid_view
    {"files.list", sameGlyph(0xe8ef)},        // view_list
    {"files.notCached", sameGlyph(0xe2c1)},   // cloud_off

    {"unknown", sameGlyph(0xe8fd)},  // help_outline
};

const IconTableEntry* findIcon(std::string_view name) {
  const auto* found = std::find_if(std::begin(iconEntries), std::end(iconEntries),
                                   [name](const IconTableEntry& e) { return e.name == name; });
  return found == std::end(iconEntries) ? nullptr : found;
}

}  // namespace

QString IconGlyph::text(bool filledForm) const {
  const char32_t c = codePoint(filledForm);
  return QString::fromUcs4(&c, 1);
}

std::span<const IconTableEntry> iconTable() { return iconEntries; }

bool hasIconGlyph(std::string_view name) { return findIcon(name) != nullptr; }

IconGlyph iconGlyph(std::string_view name) {
  const IconTableEntry* e = findIcon(name);
  return e ? e->glyph : findIcon("unknown")->glyph;
}

}  // namespace quillet
