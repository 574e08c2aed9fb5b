#!/usr/bin/env python3
"""Generates the user documentation of one edition of the release from the editor's
view of the library.

    help_pages.py VIEW GUIDE OUT_FOLDER [VERSION] [--edition EDITION] [--entries ENTRIES]
                  --languages LANGUAGES --type-codes TYPE_CODES

VIEW is what `tidewire-host show --json` prints for a host of that edition's language
with the package's files beside the library: the texts the editor shows, as the
library itself read them from the edition's description document. GUIDE is the
hand-written part of the user guide in the edition's language; VERSION, when given, is
named in the titles. ENTRIES says in the edition's language what each action, condition
and expression is for, and what to do instead of each deprecated property (by default
the file beside GUIDE whose name has "entries" in place of "guide": entries.FR.txt for
guide.FR.txt). LANGUAGES is what `tidewire-host languages` prints: the Windows
language identifier of each edition, which the help file tells its viewer. TYPE_CODES is
what `tidewire-host type-codes` prints: the library's codes of the parameter and result
types and the condition flags in the view's ACE records, named. EDITION is one of the
editions' table (resources/release/editions.txt), which gives its code page; EN by
default. Writes into OUT_FOLDER:

  help/            the HTML help project: one page per action, condition, expression
                   and property, an overview page made from GUIDE, the table of contents
                   (toc.hhc), the keyword index (index.hhk) and the project (Tidewire.hhp),
                   every file in the code page of the edition's help viewer
  README.txt       GUIDE followed by the reference of every action, condition,
                   expression and property, wrapped to 80 columns for Notepad
                   (listings keep their lines; UTF-8 with a byte-order mark, when
                   the editions' table says so)
  help-path.txt    the help file's path that the library gives the editor ("Help")
  pages.txt        every HTML page of the help project, one a line
  model.json       the model the pages are made from (the release checks the pages
                   themselves against the library)

Everything is generated in a fixed order, so the same view gives the same bytes.
"""

import html
import json
import os
import re
import sys
import unicodedata

import editions


class DocumentError(Exception):
    pass


# --- The editions ---------------------------------------------------------------------

# The help viewer reads pages, contents and index in the code page of the help file's
# language; each edition's code page, the name of its language and whether its README
# has a byte-order mark come from the editions' table (resources/release/editions.txt),
# the language's identifier from the library's own table (tidewire-host languages).
try:
    EDITIONS = editions.load()
except editions.ManifestError as e:
    raise SystemExit(f"help_pages: {e}")

NBSP = "\u00a0"

WORDS = {
    "EN": {
        "kinds": [("Action", "Actions"), ("Condition", "Conditions"), ("Expression", "Expressions")],
        "property": ("Property", "Properties"),
        "triggered": "Triggered condition: its event runs at the very moment this happens, "
                     "not each time the events are read.",
        "evaluated": "Evaluated condition: tested each time its event is read.",
        "expression": 'Keyword in the expression editor: "{keyword}". Result: {result}.',
        "action": "Carried out when the conditions of its event are true.",
        "number": "{kind} number {number}.",
        "number_no_menu": "{kind} number {number}; it is in no menu.",
        "event_list": "In the event list: ",
        "parameters": "Parameters",
        "header": ("#", "Asked for", "Type"),
        "no_title": "(no title)",
        "no_parameters": "No parameters.",
        "on_windows": "On Windows",
        "windows": ["This action does nothing in a Windows application.",
                    "This condition is never true in a Windows application.",
                    "This expression returns 0 in a Windows application."],
        "on_android": "On Android",
        "android": ["The package carries no code that runs inside an Android application: nothing "
                    "in it carries out this action there. For an Android build it only adds the "
                    "OneSignal SDK and its Gradle plug-in to the project's app\\build.gradle (see "
                    "\"What the object does where\" in the overview).",
                    "The package carries no code that runs inside an Android application: nothing "
                    "in it tests this condition there. For an Android build it only adds the "
                    "OneSignal SDK and its Gradle plug-in to the project's app\\build.gradle (see "
                    "\"What the object does where\" in the overview).",
                    "The package carries no code that runs inside an Android application: nothing "
                    "in it gives this expression a value there. For an Android build it only adds "
                    "the OneSignal SDK and its Gradle plug-in to the project's app\\build.gradle "
                    "(see \"What the object does where\" in the overview)."],
        "type_explained": '"{type}" is the editor\'s name for {explanation}.',
        "property_types": {
            "text": "a line of text that the property sheet shows and you cannot edit",
            "folder": "a folder of the property sheet, which opens and closes",
            "folderend": "the end of a folder of the property sheet",
            "custom": "a property of a kind of its own, which this object gives no support",
            "edit button": "a button in the property sheet",
            "editbox string": "a box in the property sheet in which you type one line of text",
            "editbox number": "a box in the property sheet in which you type a whole number",
            "combo box": "a list in the property sheet from which you choose one item",
            "size": "two boxes in the property sheet for a width and a height",
            "color": "a colour chosen in the property sheet",
            "checkbox": "a box in the property sheet that you tick or leave empty",
            "edit slider": "a slider in the property sheet that sets a number",
            "edit spin": "a box in the property sheet with arrows that set a whole number",
            "edit direction": "a direction chosen in the property sheet",
            "group": "a heading in the property sheet above the properties that follow it",
            "editbox file": "a box in the property sheet for the name of a file",
            "font": "a font chosen in the property sheet",
            "editbox image file": "a box in the property sheet for the name of an image file",
            "combo box button": "a list in the property sheet with a button beside it",
            "editbox float": "a box in the property sheet in which you type a number with a fraction",
            "editbox string multiline": "a box in the property sheet in which you type text of "
                                        "several lines",
            "image list": "a list of images in the property sheet",
            "combo box icons": "a list with icons in the property sheet from which you choose one item",
            "url button": "a button in the property sheet that opens a web address",
        },
        "page_title": "{kind}: {name}",
        "type": "Type", "default": "Default", "choices": "Choices", "not_given": "not given",
        "ticked": "ticked", "not_ticked": "not ticked", "none": "none",
        "deprecated_marker": "(deprecated)",
        "deprecated_head": "Deprecated",
        "deprecated": "This property is kept only so that projects made with it still open; its "
                      "value is still saved with the object. Do not rely on it in new projects.",
        "reference": "Reference", "overview": "Overview",
        "help_title": "{name} help",
        # The heading of the guide's list of what to delete on uninstalling.
        "removing": "Removing the object",
        "readme_head": "{title}: {comment}",
        "generated": ["Generated from the description document inside the library; the help file",
                      "{help} holds the same, one page per entry."],
        "readme_parameter": "Parameter {n}: {title}; {type}",
        "readme_property": "Type {type}, default {default}",
        "readme_choices": "; choices {choices}",
        "end": ".",
        "colon": ": ",
        "quotes": ('"', '"'),
        "object": "<object>",
        "types": {"text": "text", "file": "file name", "integer": "whole number", "float": "number",
                  "object": "object", "position": "position", "colour": "colour",
                  "other": "type code {code}"},
    },
    "FR": {
        "kinds": [("Action", "Actions"), ("Condition", "Conditions"), ("Expression", "Expressions")],
        "property": ("Propriété", "Propriétés"),
        "triggered": f"Condition déclenchée{NBSP}: son événement s’exécute à l’instant même où cela "
                     "se produit, et non à chaque lecture des événements.",
        "evaluated": f"Condition évaluée{NBSP}: testée à chaque lecture de son événement.",
        "expression": f"Mot-clé dans l’éditeur d’expressions{NBSP}: «{NBSP}{{keyword}}{NBSP}». "
                      f"Résultat{NBSP}: {{result}}.",
        "action": "Exécutée lorsque les conditions de son événement sont remplies.",
        "number": "{kind} numéro {number}.",
        "number_no_menu": f"{{kind}} numéro {{number}}{NBSP}; elle ne figure dans aucun menu.",
        "event_list": f"Dans la liste des événements{NBSP}: ",
        "parameters": "Paramètres",
        "header": ("N°", "Intitulé", "Type"),
        "no_title": "(sans titre)",
        "no_parameters": "Aucun paramètre.",
        "on_windows": "Sous Windows",
        "windows": ["Cette action ne fait rien dans une application Windows.",
                    "Cette condition n’est jamais vraie dans une application Windows.",
                    "Cette expression renvoie 0 dans une application Windows."],
        "on_android": "Sous Android",
        "android": [f"Le paquet ne contient aucun code qui s’exécute dans une application Android{NBSP}: "
                    "rien en lui n’y exécute cette action. Pour une génération Android, il ajoute "
                    "seulement le SDK OneSignal et son plug-in Gradle au fichier app\\build.gradle du "
                    f"projet (voir «{NBSP}Ce que fait l’objet, et où{NBSP}» dans la présentation).",
                    f"Le paquet ne contient aucun code qui s’exécute dans une application Android{NBSP}: "
                    "rien en lui n’y teste cette condition. Pour une génération Android, il ajoute "
                    "seulement le SDK OneSignal et son plug-in Gradle au fichier app\\build.gradle du "
                    f"projet (voir «{NBSP}Ce que fait l’objet, et où{NBSP}» dans la présentation).",
                    f"Le paquet ne contient aucun code qui s’exécute dans une application Android{NBSP}: "
                    "rien en lui n’y donne de valeur à cette expression. Pour une génération Android, "
                    "il ajoute seulement le SDK OneSignal et son plug-in Gradle au fichier "
                    f"app\\build.gradle du projet (voir «{NBSP}Ce que fait l’objet, et où{NBSP}» dans "
                    "la présentation)."],
        "type_explained": f"«{NBSP}{{type}}{NBSP}» est le nom que l’éditeur donne à {{explanation}}.",
        "property_types": {
            "text": "une ligne de texte affichée dans la feuille de propriétés, que l’on ne peut pas modifier",
            "folder": "un dossier de la feuille de propriétés, que l’on ouvre et ferme",
            "folderend": "la fin d’un dossier de la feuille de propriétés",
            "custom": "une propriété d’un genre à part, que cet objet ne prend pas en charge",
            "edit button": "un bouton de la feuille de propriétés",
            "editbox string": "une zone de la feuille de propriétés où l’on tape une ligne de texte",
            "editbox number": "une zone de la feuille de propriétés où l’on tape un nombre entier",
            "combo box": "une liste de la feuille de propriétés où l’on choisit un élément",
            "size": "deux zones de la feuille de propriétés pour une largeur et une hauteur",
            "color": "une couleur choisie dans la feuille de propriétés",
            "checkbox": "une case de la feuille de propriétés que l’on coche ou non",
            "edit slider": "un curseur de la feuille de propriétés qui règle un nombre",
            "edit spin": "une zone de la feuille de propriétés dont les flèches règlent un nombre entier",
            "edit direction": "une direction choisie dans la feuille de propriétés",
            "group": "un titre de la feuille de propriétés au-dessus des propriétés qui le suivent",
            "editbox file": "une zone de la feuille de propriétés pour le nom d’un fichier",
            "font": "une police choisie dans la feuille de propriétés",
            "editbox image file": "une zone de la feuille de propriétés pour le nom d’un fichier d’image",
            "combo box button": "une liste de la feuille de propriétés accompagnée d’un bouton",
            "editbox float": "une zone de la feuille de propriétés où l’on tape un nombre à virgule",
            "editbox string multiline": "une zone de la feuille de propriétés où l’on tape un texte "
                                        "de plusieurs lignes",
            "image list": "une liste d’images de la feuille de propriétés",
            "combo box icons": "une liste à icônes de la feuille de propriétés où l’on choisit un élément",
            "url button": "un bouton de la feuille de propriétés qui ouvre une adresse web",
        },
        "page_title": f"{{kind}}{NBSP}: {{name}}",
        "type": "Type", "default": "Valeur par défaut", "choices": "Choix", "not_given": "non indiqué",
        "ticked": "case cochée", "not_ticked": "case non cochée", "none": "aucune",
        "deprecated_marker": "(obsolète)",
        "deprecated_head": "Propriété obsolète",
        "deprecated": "Cette propriété n’est conservée que pour que les projets qui l’utilisent "
                      f"s’ouvrent toujours{NBSP}; sa valeur est toujours enregistrée avec l’objet. "
                      "Ne comptez pas sur elle dans un nouveau projet.",
        "reference": "Référence", "overview": "Présentation",
        "help_title": "Aide de {name}",
        # The heading of the guide's list of what to delete on uninstalling.
        "removing": "Retirer l’objet",
        "readme_head": f"{{title}}{NBSP}: {{comment}}",
        "generated": [f"Généré à partir du document de description de cette édition{NBSP}; le fichier",
                      "d’aide {help} contient la même chose, une page par entrée."],
        "readme_parameter": f"Paramètre {{n}}{NBSP}: {{title}}{NBSP}; {{type}}",
        "readme_property": f"Type{NBSP}: {{type}}, valeur par défaut{NBSP}: {{default}}",
        "readme_choices": f"{NBSP}; choix {{choices}}",
        "end": ".",
        "colon": f"{NBSP}: ",
        "quotes": (f"«{NBSP}", f"{NBSP}»"),
        "object": "<objet>",
        "types": {"text": "texte", "file": "nom de fichier", "integer": "nombre entier",
                  "float": "nombre", "object": "objet", "position": "position",
                  "colour": "couleur", "other": "code de type {code}"},
    },
    "JP": {
        "kinds": [("アクション", "アクション"), ("条件", "条件"), ("式", "式")],
        "property": ("プロパティ", "プロパティ"),
        "triggered": "トリガー条件: このできごとが起きたその瞬間に、この条件を含むイベントが"
                     "実行されます。",
        "evaluated": "通常の条件: イベントが読まれるたびに判定されます。",
        "expression": "式エディターでのキーワード: 「{keyword}」。結果: {result}。",
        "action": "イベントの条件がすべて満たされたときに実行されます。",
        "number": "{kind}番号 {number}。",
        "number_no_menu": "{kind}番号 {number}。どのメニューにもありません。",
        "event_list": "イベント リストでの表示: ",
        "parameters": "パラメーター",
        "header": ("#", "入力内容", "型"),
        "no_title": "（タイトルなし）",
        "no_parameters": "パラメーターはありません。",
        "on_windows": "Windows での動作",
        "windows": ["Windows アプリケーションでは、このアクションは何もしません。",
                    "Windows アプリケーションでは、この条件が真になることはありません。",
                    "Windows アプリケーションでは、この式は 0 を返します。"],
        "on_android": "Android での動作",
        "android": ["このパッケージには、Android アプリケーションの中で動くコードは含まれていません。"
                    "Android アプリケーションでこのアクションを実行するものは、パッケージには何もありません。"
                    "Android のビルドでは、プロジェクトの app\\build.gradle に OneSignal SDK とその "
                    "Gradle プラグインを追加するだけです（概要の「オブジェクトがどこで何をするか」を参照）。",
                    "このパッケージには、Android アプリケーションの中で動くコードは含まれていません。"
                    "Android アプリケーションでこの条件を判定するものは、パッケージには何もありません。"
                    "Android のビルドでは、プロジェクトの app\\build.gradle に OneSignal SDK とその "
                    "Gradle プラグインを追加するだけです（概要の「オブジェクトがどこで何をするか」を参照）。",
                    "このパッケージには、Android アプリケーションの中で動くコードは含まれていません。"
                    "Android アプリケーションでこの式に値を与えるものは、パッケージには何もありません。"
                    "Android のビルドでは、プロジェクトの app\\build.gradle に OneSignal SDK とその "
                    "Gradle プラグインを追加するだけです（概要の「オブジェクトがどこで何をするか」を参照）。"],
        "type_explained": "「{type}」は、{explanation}を表すエディターでの名前です。",
        "property_types": {
            "text": "プロパティ シートに表示される、編集できない 1 行のテキスト",
            "folder": "プロパティ シートの開閉できるフォルダー",
            "folderend": "プロパティ シートのフォルダーの終わり",
            "custom": "このオブジェクトがサポートしない独自の種類のプロパティ",
            "edit button": "プロパティ シートのボタン",
            "editbox string": "プロパティ シートで 1 行のテキストを入力するボックス",
            "editbox number": "プロパティ シートで整数を入力するボックス",
            "combo box": "プロパティ シートで項目を 1 つ選ぶリスト",
            "size": "プロパティ シートで幅と高さを入力する 2 つのボックス",
            "color": "プロパティ シートで選ぶ色",
            "checkbox": "プロパティ シートでオンまたはオフにするチェック ボックス",
            "edit slider": "プロパティ シートで数値を設定するスライダー",
            "edit spin": "プロパティ シートで矢印を使って整数を設定するボックス",
            "edit direction": "プロパティ シートで選ぶ方向",
            "group": "プロパティ シートで後に続くプロパティの上に表示される見出し",
            "editbox file": "プロパティ シートでファイル名を入力するボックス",
            "font": "プロパティ シートで選ぶフォント",
            "editbox image file": "プロパティ シートで画像ファイルの名前を入力するボックス",
            "combo box button": "プロパティ シートのボタン付きのリスト",
            "editbox float": "プロパティ シートで小数を含む数値を入力するボックス",
            "editbox string multiline": "プロパティ シートで複数行のテキストを入力するボックス",
            "image list": "プロパティ シートの画像のリスト",
            "combo box icons": "プロパティ シートでアイコン付きの項目を 1 つ選ぶリスト",
            "url button": "プロパティ シートで Web アドレスを開くボタン",
        },
        "page_title": "{kind}: {name}",
        "type": "型", "default": "既定値", "choices": "選択肢", "not_given": "指定なし",
        "ticked": "オン", "not_ticked": "オフ", "none": "なし",
        "deprecated_marker": "（非推奨）",
        "deprecated_head": "非推奨",
        "deprecated": "このプロパティは、これを使って作成したプロジェクトを引き続き開けるように"
                      "するためだけに残されています。値は今までどおりオブジェクトと一緒に保存"
                      "されますが、新しいプロジェクトでは使わないでください。",
        "reference": "リファレンス", "overview": "概要",
        "help_title": "{name} ヘルプ",
        # The heading of the guide's list of what to delete on uninstalling.
        "removing": "オブジェクトの削除",
        "readme_head": "{title}: {comment}",
        "generated": ["この版の記述ドキュメントから生成されています。ヘルプ ファイル",
                      "{help} にも同じ内容が 1 項目 1 ページで収められています。"],
        "readme_parameter": "パラメーター {n}: {title}（{type}）",
        "readme_property": "型: {type}、既定値: {default}",
        "readme_choices": "、選択肢: {choices}",
        "end": "。",
        "colon": ": ",
        "quotes": ("「", "」"),
        "object": "<オブジェクト>",
        "types": {"text": "テキスト", "file": "ファイル名", "integer": "整数", "float": "数値",
                  "object": "オブジェクト", "position": "位置", "colour": "色",
                  "other": "型コード {code}"},
    },
}


# --- Reading the editor's view ------------------------------------------------------

def load_view(path):
    with open(path, "rb") as f:
        raw = f.read()
    try:
        view = json.loads(raw.decode("utf-8"))
    except (UnicodeDecodeError, json.JSONDecodeError) as e:
        raise DocumentError(f"not the JSON of tidewire-host show --json ({e})")
    if not isinstance(view, dict) or not isinstance(view.get("about"), dict):
        raise DocumentError("not the JSON of tidewire-host show --json (no \"about\")")
    if view.get("initialize") != 0:
        raise DocumentError("the library did not initialise")
    if view.get("messages"):
        shown = "; ".join(f"{m.get('caption')}: {m.get('text')}" for m in view["messages"])
        raise DocumentError(f"the library showed messages: {shown}")
    return view


def menu_texts(entries, found=None):
    """Number -> menu text for every item of a menu as the view shows it, submenus included."""
    found = {} if found is None else found
    for entry in entries or []:
        if "entries" in entry:
            menu_texts(entry["entries"], found)
        elif "number" in entry:
            found.setdefault(entry["number"], entry.get("text", ""))
    return found


# --- What each entry is for: the edition's hand-written entries file ---------------------

ENTRY_KINDS = ("action", "condition", "expression", "property")


def entries_path(guide_path):
    """The entries file beside a guide: entries.FR.txt beside guide.FR.txt."""
    folder, name = os.path.split(guide_path)
    return os.path.join(folder, re.sub(r"^guide", "entries", name))


def wide(char):
    return unicodedata.east_asian_width(char) in ("W", "F")


def joined(text, more):
    """Two lines of one text: Japanese, written without spaces, is joined as it is;
    elsewhere the line end is a space."""
    return text + ("" if wide(text[-1]) and wide(more[0]) else " ") + more


def load_entries(path):
    """(kind, number) -> text from a file of lines "action 0: text", where indented lines
    go on with the text above them, blank lines and lines starting with # are skipped."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    entries = {}
    key = None
    for n, line in enumerate(lines, 1):
        if not line.strip() or line.startswith("#"):
            key = None if not line.strip() else key
            continue
        if line[0] in " \t":
            if key is None:
                raise DocumentError(f"line {n}: an indented line with no entry above it")
            entries[key] = joined(entries[key], line.strip())
            continue
        m = re.match(r"^(\w+) (\d+):\s*(.*)$", line)
        if not m or m.group(1) not in ENTRY_KINDS or not m.group(3).strip():
            raise DocumentError(f'line {n}: not "KIND NUMBER: text" with KIND one of '
                                + ", ".join(ENTRY_KINDS))
        key = (m.group(1), int(m.group(2)))
        if key in entries:
            raise DocumentError(f"line {n}: {key[0]} {key[1]} is given twice")
        entries[key] = m.group(3).strip()
    return entries


def add_entries(model, entries):
    """Gives every action, condition and expression of the model its text from the entries
    file, and every property the text given for it. Every action, condition and expression
    needs one, so does every deprecated property, and the file may name nothing the model
    lacks: a help page that says nothing of what its entry is for, or a text that describes
    an entry that is gone, stops the help from being made."""
    left = dict(entries)
    for kind in model["kinds"]:
        stem = kind["key"][:-1].lower()
        for entry in kind["entries"]:
            entry["purpose"] = left.pop((stem, entry["number"]), "")
            if not entry["purpose"]:
                raise DocumentError(f"nothing says what {stem} {entry['number']} ({entry['name']}) is for")
    for prop in model["properties"]:
        prop["purpose"] = left.pop(("property", prop["number"]), "")
        if prop["deprecated"] and not prop["purpose"]:
            raise DocumentError("nothing says what to do instead of the deprecated "
                                f"property {prop['number']} ({prop['title']})")
    if left:
        raise DocumentError("it describes what the library does not show: "
                            + ", ".join(f"{k} {n}" for k, n in sorted(left)))


# The host's codes in the ACE records of the view come from the library's own
# definitions, as `tidewire-host type-codes` prints them: by group, each code's name.
# A parameter's or result's name is the key of its word in WORDS[edition]["types"]
# (an expression's "number" parameter is an "integer", or a "float" by its flags).
TYPE_CODE_NAMES = {
    "parameter": ("object", "position", "integer", "colour", "file", "text"),
    "expression_parameter": ("number", "text"),
    "result": ("integer", "text", "float"),
    "condition_flags": ("triggered", "evaluated"),
}
EXPRESSION_PARAMETER_WORDS = {"number": "integer", "text": "text"}
RESULT_TYPES = {"text": "Text", "float": "Float", "integer": "Integer"}


def type_codes(data, source="the type codes"):
    """The type codes as `tidewire-host type-codes` gives them, checked: every group and
    name of TYPE_CODE_NAMES with a whole number, no code twice in a group."""
    if not isinstance(data, dict):
        raise DocumentError(f"{source}: not the output of tidewire-host type-codes")
    for group, names in TYPE_CODE_NAMES.items():
        codes = data.get(group)
        if not isinstance(codes, dict):
            raise DocumentError(f"{source}: no group {group!r}")
        for name in names:
            if not isinstance(codes.get(name), int) or isinstance(codes.get(name), bool):
                raise DocumentError(f"{source}: no code for {group} {name!r}")
        given = [codes[name] for name in names]
        if len(set(given)) != len(given):
            raise DocumentError(f"{source}: two {group} names have the same code")
    return data


def load_type_codes(path):
    try:
        with open(path, encoding="utf-8") as f:
            data = json.load(f)
    except (OSError, UnicodeDecodeError, json.JSONDecodeError) as e:
        raise DocumentError(f"{path}: not the output of tidewire-host type-codes ({e})")
    return type_codes(data, path)


def code_names(codes, group):
    """Code -> name for one group of the type codes."""
    return {code: name for name, code in codes[group].items() if name in TYPE_CODE_NAMES[group]}


def parameter_word(code, is_float, expression, words, codes):
    if expression:
        kind = EXPRESSION_PARAMETER_WORDS.get(code_names(codes, "expression_parameter").get(code))
    else:
        kind = code_names(codes, "parameter").get(code)
    if kind == "integer" and is_float:
        kind = "float"
    return words["types"][kind] if kind else words["types"]["other"].format(code=code)


def build_model(view, edition, codes):
    """The model of the pages of EDITION from the editor's VIEW, with CODES (the type
    codes, see type_codes) to read its ACE records."""
    words = WORDS[edition]
    results = code_names(codes, "result")
    about = view["about"]
    model = {
        "edition": edition,
        "about": {"Name": about.get("name") or "", "Author": about.get("author") or "",
                  "Copyright": about.get("copyright") or "", "Comment": about.get("comment") or "",
                  "Help": about.get("help_file") or "", "URL": about.get("url") or ""},
        "identifier": (view.get("run_infos") or {}).get("identifier", ""),
        "kinds": [],
        "properties": [],
    }
    for (key, menu_key, stem), (singular, plural) in zip(
            [("Actions", "action", "action"), ("Conditions", "condition", "condition"),
             ("Expressions", "expression", "expression")], words["kinds"]):
        expression = key == "Expressions"
        menu = menu_texts((view.get("menus") or {}).get(menu_key))
        entries = []
        for ace in view.get(key.lower()) or []:
            number = ace["number"]
            record = ace.get("record") or {}
            flags = record.get("flags", 0)
            float_flags = record.get("float_flags", 0)
            parameters = [
                (parameter_word(p.get("type"), bool(float_flags >> i & 1), expression, words, codes),
                 p.get("title", ""))
                for i, p in enumerate(ace.get("parameters") or [])]
            title = ace.get("keyword", "") if expression else ace.get("text", "")
            entries.append({
                "number": number,
                "title": title,
                "name": menu.get(number) or title or f"{singular} {number}",
                "in_menu": number in menu,
                "parameters": parameters,
                "triggered": key == "Conditions" and flags == codes["condition_flags"]["triggered"],
                "returns": RESULT_TYPES[results.get(flags, "integer")] if expression else "",
                "result_word": words["types"][results.get(flags, "integer")],
                "page": f"{stem}-{number:02d}.html",
            })
        model["kinds"].append({"key": key, "singular": singular, "plural": plural,
                               "entries": entries})
    for number, prop in enumerate(view.get("properties") or []):
        create = prop.get("create_parameter")
        items = create.get("items", []) if isinstance(create, dict) else []
        default = prop.get("checked") if prop.get("type", "").lower() == "checkbox" \
            else prop.get("default_value")
        if isinstance(default, int) and not isinstance(default, bool) and items \
                and 0 <= default < len(items):
            default = items[default]  # a combo box's default is the position of its item
        title = prop.get("title") or f"{words['property'][0]} {number}"
        model["properties"].append({
            "number": number,
            "title": title,
            "deprecated": words["deprecated_marker"].lower() in title.lower(),
            "type": prop.get("type", ""),
            "info": prop.get("info", ""),
            "default": default,
            "items": [i if isinstance(i, str) else "" for i in items],
            "page": f"property-{number:02d}.html",
        })
    return model


def explain_types(model):
    """Gives every property whose page shows a type keyword ("Editbox String") the
    sentence that says in the edition's language what that keyword stands for. The
    editor takes the keyword in any letter case. A keyword the edition cannot explain
    stops the help from being made: a page would show a word its reader may not know."""
    words = WORDS[model["edition"]]
    for prop in model["properties"]:
        if not prop["type"]:
            prop["type_explained"] = ""
            continue
        # Every type whose name begins with "Custom" is a custom property to the editor.
        key = prop["type"].lower()
        explanation = words["property_types"].get("custom" if key.startswith("custom") else key)
        if explanation is None:
            raise DocumentError(f"nothing says in the {model['edition']} edition's words what the "
                                f"property type \"{prop['type']}\" of property {prop['number']} is")
        prop["type_explained"] = words["type_explained"].format(type=prop["type"],
                                                                explanation=explanation)


def default_text(value, words):
    if value is True:
        return words["ticked"]
    if value is False:
        return words["not_ticked"]
    if value is None:
        return words["none"]
    if isinstance(value, str):
        return words["quotes"][0] + value + words["quotes"][1]
    return json.dumps(value, ensure_ascii=False)


def event_text(entry, words=WORDS["EN"]):
    """The event editor's text with the parameters named in place of %0, %1, ..."""
    def name(match):
        i = int(match.group(1))
        params = entry["parameters"]
        return f"<{params[i][1] or params[i][0]}>" if i < len(params) else match.group(0)
    return re.sub(r"%(\d+)", name, entry["title"]).replace("%o", words["object"])


def summary(kind, entry, words):
    if kind["key"] == "Conditions":
        return words["triggered"] if entry["triggered"] else words["evaluated"]
    if kind["key"] == "Expressions":
        return words["expression"].format(keyword=entry["title"], result=entry["result_word"])
    return words["action"]


# --- The user guide: a small text format shared by README.txt and the overview page ---

def guide_blocks(text):
    """Splits the guide into ("h", level, text), ("p", text), ("ul", [items]), ("pre", text)."""
    blocks = []
    for chunk in re.split(r"\n\s*\n", text.strip("\n")):
        lines = chunk.split("\n")
        if lines[0].startswith("#"):
            marks = len(lines[0]) - len(lines[0].lstrip("#"))
            blocks.append(("h", marks, lines[0][marks:].strip()))
            lines = lines[1:]
            if not lines:
                continue
        if all(l.startswith("    ") for l in lines):
            blocks.append(("pre", "\n".join(l[4:] for l in lines)))
        elif lines[0].startswith("- "):
            items = []
            for l in lines:
                if l.startswith("- "):
                    items.append(l[2:].strip())
                else:
                    items[-1] += " " + l.strip()
            blocks.append(("ul", items))
        else:
            blocks.append(("p", " ".join(l.strip() for l in lines)))
    return blocks


def inline_html(text):
    """Escapes text and turns `code` spans into <code>."""
    parts = text.split("`")
    return "".join(f"<code>{esc(p)}</code>" if i % 2 else esc(p) for i, p in enumerate(parts))


def guide_html(text):
    out = []
    for block in guide_blocks(text):
        if block[0] == "h":
            level = min(block[1] + 1, 4)
            out.append(f"<h{level}>{inline_html(block[2])}</h{level}>")
        elif block[0] == "pre":
            out.append(f"<pre>{esc(block[1])}</pre>")
        elif block[0] == "ul":
            out.append("<ul>" + "".join(f"<li>{inline_html(i)}</li>" for i in block[1]) + "</ul>")
        else:
            out.append(f"<p>{inline_html(block[1])}</p>")
    return "\n".join(out)


# --- HTML ---------------------------------------------------------------------------

def esc(text):
    return html.escape(text, quote=True)


def encoded(text, edition):
    """The bytes of a help file in the edition's code page. A character outside it is
    written as a character reference, which pages (not the contents and index) read."""
    return text.encode(EDITIONS[edition]["codec"], "xmlcharrefreplace")


STYLE = ("body{font-family:Segoe UI,Tahoma,sans-serif;font-size:10pt;margin:12px}"
         "h1{font-size:15pt}h2{font-size:12pt;margin-top:18px}"
         "table{border-collapse:collapse}td,th{border:1px solid #bbb;padding:3px 8px;"
         "text-align:left;vertical-align:top}code,pre{font-family:Consolas,monospace}"
         "pre{background:#f4f4f4;padding:6px}.nav{font-size:9pt;color:#555}")
STYLE_JP = STYLE.replace("font-family:Segoe UI,Tahoma,sans-serif",
                         "font-family:Meiryo UI,Meiryo,MS UI Gothic,sans-serif")


def page(model, title, body):
    edition = model["edition"]
    style = STYLE_JP if edition == "JP" else STYLE
    return ("<!DOCTYPE html>\n<html>\n<head>\n"
            f'<meta http-equiv="Content-Type" content="text/html; charset={EDITIONS[edition]["charset"]}">\n'
            f"<title>{esc(title)}</title>\n<style>{style}</style>\n</head>\n<body>\n"
            f'<p class="nav"><a href="index.html">{esc(model["about"]["Name"])}</a></p>\n'
            f"<h1>{esc(title)}</h1>\n{body}\n</body>\n</html>\n")


def table(header, rows):
    head = "<tr>" + "".join(f"<th>{esc(h)}</th>" for h in header) + "</tr>"
    return ("<table>" + head + "".join(
        "<tr>" + "".join(f"<td>{esc(c)}</td>" for c in row) + "</tr>" for row in rows) +
        "</table>")


def field_table(rows):
    """A table of (name, value) rows, each name the header of its row."""
    return ("<table>" + "".join(f'<tr><th scope="row">{esc(name)}</th><td>{esc(value)}</td></tr>'
                                for name, value in rows) + "</table>")


def kind_index(kind):
    return ["Actions", "Conditions", "Expressions"].index(kind["key"])


def ace_page(model, kind, entry):
    words = WORDS[model["edition"]]
    number = words["number" if entry["in_menu"] else "number_no_menu"].format(
        kind=kind["singular"], number=entry["number"])
    body = [f"<p>{esc(entry['purpose'])}</p>"] if entry.get("purpose") else []
    body += [f"<p>{esc(summary(kind, entry, words))}</p>", f"<p>{esc(number)}</p>"]
    if kind["key"] != "Expressions":
        body.append(f"<p>{esc(words['event_list'])}<b>{esc(event_text(entry, words))}</b></p>")
    if entry["parameters"]:
        body.append(f"<h2>{esc(words['parameters'])}</h2>")
        body.append(table(words["header"], [
            (str(i + 1), d or words["no_title"], t) for i, (t, d) in enumerate(entry["parameters"])]))
    else:
        body.append(f"<p>{esc(words['no_parameters'])}</p>")
    body.append(f"<h2>{esc(words['on_windows'])}</h2><p>"
                + esc(words["windows"][kind_index(kind)]) + "</p>")
    body.append(f"<h2>{esc(words['on_android'])}</h2><p>"
                + esc(words["android"][kind_index(kind)]) + "</p>")
    return page(model, words["page_title"].format(kind=kind["singular"], name=entry["name"]),
                "\n".join(body))


def property_page(model, prop):
    words = WORDS[model["edition"]]
    rows = [(words["type"], prop["type"] or words["not_given"]),
            (words["default"], default_text(prop["default"], words))]
    if prop["items"]:
        rows.append((words["choices"], ", ".join(prop["items"])))
    body = [f"<p>{esc(prop['info'])}</p>" if prop["info"] else "", field_table(rows)]
    if prop.get("type_explained"):
        body.append(f"<p>{esc(prop['type_explained'])}</p>")
    if prop["deprecated"]:
        body.append(f"<h2>{esc(words['deprecated_head'])}</h2>")
        body.append(f"<p>{esc(words['deprecated'])}</p>")
    if prop.get("purpose"):
        body.append(f"<p>{esc(prop['purpose'])}</p>")
    return page(model, words["page_title"].format(kind=words["property"][0], name=prop["title"]),
                "\n".join(b for b in body if b))


def overview_page(model, guide):
    words = WORDS[model["edition"]]
    about = model["about"]
    body = [f"<p>{esc(about['Comment'])}</p>", guide_html(guide), f"<h2>{esc(words['reference'])}</h2>"]
    for kind in model["kinds"]:
        body.append(f"<h3>{esc(kind['plural'])}</h3><ul>" + "".join(
            f'<li><a href="{e["page"]}">{esc(e["name"])}</a></li>' for e in kind["entries"])
            + "</ul>")
    body.append(f"<h3>{esc(words['property'][1])}</h3><ul>" + "".join(
        f'<li><a href="{p["page"]}">{esc(p["title"])}</a></li>' for p in model["properties"])
        + "</ul>")
    body.append(f"<p>{esc(about['Copyright'])}. {esc(about['URL'])}</p>")
    return page(model, titled(model), "\n".join(body))


def titled(model):
    name = model["about"]["Name"]
    return f"{name} {model['version']}" if model.get("version") else name


def sitemap_item(name, local=None):
    params = f'<param name="Name" value="{esc(name)}">'
    if local:
        params += f'<param name="Local" value="{esc(local)}">'
    return f'<li><object type="text/sitemap">{params}</object>'


def contents(model):
    words = WORDS[model["edition"]]
    lines = ["<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML//EN\">", "<html><body>", "<ul>",
             sitemap_item(words["overview"], "index.html")]
    for kind in model["kinds"]:
        lines.append(sitemap_item(kind["plural"]))
        lines.append("<ul>")
        lines += [sitemap_item(e["name"], e["page"]) for e in kind["entries"]]
        lines.append("</ul>")
    lines.append(sitemap_item(words["property"][1]))
    lines.append("<ul>")
    lines += [sitemap_item(p["title"], p["page"]) for p in model["properties"]]
    lines += ["</ul>", "</ul>", "</body></html>", ""]
    return "\n".join(lines)


def keyword_index(model):
    keywords = [(e["name"], e["page"]) for k in model["kinds"] for e in k["entries"]]
    keywords += [(p["title"], p["page"]) for p in model["properties"]]
    lines = ["<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML//EN\">", "<html><body>", "<ul>"]
    lines += [sitemap_item(name, local) for name, local in
              sorted(keywords, key=lambda k: (k[0].lower(), k[1]))]
    lines += ["</ul>", "</body></html>", ""]
    return "\n".join(lines)


def project(model, pages, chm_name):
    words = WORDS[model["edition"]]
    return "\n".join([
        "[OPTIONS]",
        f"Compiled file={chm_name}",
        "Contents file=toc.hhc",
        "Index file=index.hhk",
        # The compiler's binary index carries bytes that change from run to run; the
        # viewer reads the keyword index from index.hhk itself.
        "Binary Index=No",
        "Default topic=index.html",
        "Display compile progress=No",
        "Full-text search=No",
        "Title=" + words["help_title"].format(name=titled(model)),
        # The language decides the code page the viewer reads every file in.
        f"Language={model['language_id']} {EDITIONS[model['edition']]['language_name']}",
        "",
        "[FILES]",
        *pages,
        "",
    ])


# --- README.txt ---------------------------------------------------------------------

# The README is read in Notepad, which does not wrap lines by default: text is wrapped
# to this many columns (a Japanese character takes two). Listings keep their lines.
README_WIDTH = 80

# Japanese lines never start with closing punctuation nor end with opening punctuation.
NO_LINE_START = set("、。，．・：；？！ー）」』】〕〉》”’")
NO_LINE_END = set("（「『【〔〈《“‘")


def columns(text):
    return sum(2 if wide(c) else 1 for c in text)


def wrap_units(text):
    """The pieces a line may be broken between, each with what goes in front of it on
    the same line ("" or " "): words at blanks, and single wide characters, which
    Japanese breaks between. A `code` span is never broken, and punctuation stays with
    the character it belongs to."""
    units, current, sep, in_code = [], None, "", False
    for c in text:
        if c == "`":
            in_code = not in_code
        if c == " " and not in_code:
            if current:
                units.append(current)
                current = None
            sep = " "
            continue
        if current is None:
            current, sep = [sep, c], ""
        elif (not in_code and (wide(c) or wide(current[1][-1]))
              and c not in NO_LINE_START and current[1][-1] not in NO_LINE_END):
            units.append(current)
            current = ["", c]
        else:
            current[1] += c
    if current:
        units.append(current)
    return units


def wrap(text, first, rest=None, width=README_WIDTH):
    """TEXT wrapped to WIDTH columns, the first line starting with FIRST and every
    other with REST (FIRST's width in blanks when not given)."""
    rest = " " * len(first) if rest is None else rest
    lines, line, empty = [], first, True
    for sep, piece in wrap_units(text):
        candidate = line + ("" if empty else sep) + piece
        if not empty and columns(candidate) > width:
            lines.append(line)
            line, empty = rest + piece, False
        else:
            line, empty = candidate, False
    lines.append(line)
    return lines


def guide_text(guide):
    """The guide as the README shows it: headings as they are, paragraphs and list
    items wrapped, listings line for line."""
    out = []
    for block in guide_blocks(guide):
        if block[0] == "h":
            out.append("#" * block[1] + " " + block[2])
        elif block[0] == "pre":
            out += ["    " + line if line else "" for line in block[1].split("\n")]
        elif block[0] == "ul":
            for item in block[1]:
                out += wrap(item, "- ")
        else:
            out += wrap(block[1], "")
        out.append("")
    return out[:-1]


def readme(model, guide):
    words = WORDS[model["edition"]]
    about = model["about"]
    out = [*wrap(words["readme_head"].format(title=titled(model), comment=about["Comment"]), ""), "",
           *guide_text(guide), "", f"## {words['reference']}", "",
           *[line.format(help=about["Help"]) for line in words["generated"]], ""]
    for kind in model["kinds"]:
        out += [f"### {kind['plural']}", ""]
        for e in kind["entries"]:
            # What the entry's help page says, in the page's order.
            out += wrap(f"{e['number']}{words['colon']}{e['name']}", "- ", "    ")
            if e.get("purpose"):
                out += wrap(e["purpose"], "    ")
            out += wrap(summary(kind, e, words), "    ")
            out += wrap(words["number" if e["in_menu"] else "number_no_menu"].format(
                kind=kind["singular"], number=e["number"]), "    ")
            if kind["key"] != "Expressions":
                out += wrap(f"{words['event_list']}{event_text(e, words)}", "    ")
            for i, (t, d) in enumerate(e["parameters"]):
                out += wrap(words["readme_parameter"].format(
                    n=i + 1, title=d or words["no_title"], type=t), "    ")
            if not e["parameters"]:
                out.append(f"    {words['no_parameters']}")
            out += wrap(f"{words['on_windows']}{words['colon']}{words['windows'][kind_index(kind)]}",
                        "    ")
            out += wrap(f"{words['on_android']}{words['colon']}{words['android'][kind_index(kind)]}",
                        "    ")
        out.append("")
    out += [f"### {words['property'][1]}", ""]
    for p in model["properties"]:
        out += wrap(f"{p['title']}{words['colon']}{p['info']}" if p["info"] else p["title"], "- ", "    ")
        out += wrap(words["readme_property"].format(
            type=p["type"] or words["not_given"], default=default_text(p["default"], words))
            + (words["readme_choices"].format(choices=", ".join(p["items"])) if p["items"] else "")
            + words["end"], "    ")
        if p.get("type_explained"):
            out += wrap(p["type_explained"], "    ")
        if p["deprecated"]:
            out += wrap(f"{words['deprecated_head']}{words['colon']}{words['deprecated']}", "    ")
        if p.get("purpose"):
            out += wrap(p["purpose"], "    ")
    out += ["", *wrap(f"{about['Copyright']}. {about['URL']}", ""), ""]
    # Windows line ends: the file is read in Windows editors, which also need the
    # byte-order mark to take a file with accents or Japanese text for UTF-8 (the
    # English one names "Français" too).
    text = "\n".join(out).replace("\n", "\r\n")
    return ("\ufeff" if EDITIONS[model["edition"]]["bom"] else "") + text


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode("utf-8"))


USAGE = ("usage: help_pages.py VIEW GUIDE OUT_FOLDER [VERSION] [--edition EDITION] "
         "[--entries ENTRIES] --languages LANGUAGES --type-codes TYPE_CODES\n")



def language_id(path, edition):
    """The edition's Windows language identifier as the help compiler takes it (0x40c),
    from the output of `tidewire-host languages`."""
    try:
        with open(path, encoding="utf-8") as f:
            languages = json.load(f)
    except (OSError, UnicodeDecodeError, json.JSONDecodeError) as e:
        raise DocumentError(f"{path}: not the output of tidewire-host languages ({e})")
    if not isinstance(languages, dict) or not isinstance(languages.get(edition), int):
        raise DocumentError(f"{path}: no language identifier for {edition}")
    return hex(languages[edition])


def main(argv):
    args = list(argv[1:])
    edition = "EN"
    if "--edition" in args:
        at = args.index("--edition")
        if at + 1 >= len(args) or args[at + 1] not in EDITIONS:
            sys.stderr.write(USAGE)
            return 2
        edition = args[at + 1]
        del args[at:at + 2]
    if edition not in WORDS:
        sys.stderr.write(f"help_pages: the edition {edition} of the editions' table has no words "
                         "for its pages in help_pages.py\n")
        return 1
    options = {}
    for name in ("--languages", "--entries", "--type-codes"):
        if name in args:
            at = args.index(name)
            if at + 1 >= len(args):
                sys.stderr.write(USAGE)
                return 2
            options[name] = args[at + 1]
            del args[at:at + 2]
    languages, entries_file = options.get("--languages"), options.get("--entries")
    codes_file = options.get("--type-codes")
    if len(args) not in (3, 4) or languages is None or codes_file is None:
        sys.stderr.write(__doc__)
        return 2
    view_path, guide_path, out = args[:3]
    try:
        codes = load_type_codes(codes_file)
    except DocumentError as e:
        sys.stderr.write(f"help_pages: {e}\n")
        return 1
    try:
        model = build_model(load_view(view_path), edition, codes)
        model["version"] = args[3] if len(args) == 4 else ""
    except (OSError, DocumentError) as e:
        sys.stderr.write(f"help_pages: {view_path}: {e}\n")
        return 1
    try:
        model["language_id"] = language_id(languages, edition)
    except DocumentError as e:
        sys.stderr.write(f"help_pages: {e}\n")
        return 1
    try:
        explain_types(model)
    except DocumentError as e:
        sys.stderr.write(f"help_pages: {view_path}: {e}\n")
        return 1
    entries_file = entries_file or entries_path(guide_path)
    try:
        add_entries(model, load_entries(entries_file))
    except (OSError, UnicodeDecodeError, DocumentError) as e:
        sys.stderr.write(f"help_pages: {entries_file}: {e}\n")
        return 1
    help_path = model["about"]["Help"].replace("\\", "/")
    if (not help_path.lower().endswith(".chm") or help_path.startswith("/")
            or ".." in help_path.split("/") or ":" in help_path):
        sys.stderr.write(f'help_pages: {view_path}: the help file "{help_path}" is not a '
                         "relative path of a .chm file inside the host's folder\n")
        return 1
    with open(guide_path, encoding="utf-8") as f:
        guide = f.read()

    def help_file(name, text):
        write(os.path.join(out, "help", name), encoded(text, edition))

    pages = ["index.html"]
    help_file("index.html", overview_page(model, guide))
    for kind in model["kinds"]:
        for entry in kind["entries"]:
            help_file(entry["page"], ace_page(model, kind, entry))
            pages.append(entry["page"])
    for prop in model["properties"]:
        help_file(prop["page"], property_page(model, prop))
        pages.append(prop["page"])
    try:
        # The contents and the index are read as plain text in the code page: a
        # character outside it would come out wrong in the viewer's tree.
        write(os.path.join(out, "help", "toc.hhc"), contents(model).encode(EDITIONS[edition]["codec"]))
        write(os.path.join(out, "help", "index.hhk"),
              keyword_index(model).encode(EDITIONS[edition]["codec"]))
        chm_name = help_path.rsplit("/", 1)[-1]
        write(os.path.join(out, "help", "Tidewire.hhp"),
              project(model, pages, chm_name).replace("\n", "\r\n").encode(EDITIONS[edition]["codec"]))
    except UnicodeEncodeError as e:
        sys.stderr.write(f"help_pages: {view_path}: {e.object[e.start:e.end]!r} cannot be written "
                         f"in the code page of the {edition} help viewer ({EDITIONS[edition]['codec']})\n")
        return 1
    write(os.path.join(out, "README.txt"), readme(model, guide))
    write(os.path.join(out, "help-path.txt"), help_path + "\n")
    write(os.path.join(out, "pages.txt"), "\n".join(pages) + "\n")
    write(os.path.join(out, "model.json"), json.dumps(model, indent=1, ensure_ascii=False) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
