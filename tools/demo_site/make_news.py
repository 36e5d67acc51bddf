#!/usr/bin/python3
"""Writes the demo site's news interface as static files: api/news.fr.json and api/news.en.json,
one card list per language from news_cards.json, with "{site}" replaced by the site's address
(the port is chosen at run time). nginx serves them at /api/get_message_launcher.php?lang=...

usage: make_news.py CARDS_JSON SITE_DIR ORIGIN
"""
import json
import os
import sys


def fill_in_site(value, origin):
    if isinstance(value, str):
        return value.replace("{site}", origin)
    if isinstance(value, list):
        return [fill_in_site(item, origin) for item in value]
    if isinstance(value, dict):
        return {key: fill_in_site(item, origin) for key, item in value.items()}
    return value


def main():
    cards_file, site, origin = sys.argv[1:4]
    with open(cards_file, encoding="utf-8") as source:
        cards = json.load(source)
    os.makedirs(os.path.join(site, "api"), exist_ok=True)
    for language in ("fr", "en"):
        if not isinstance(cards.get(language), list):
            sys.exit(f"{cards_file} holds no card list for \"{language}\"")
        with open(os.path.join(site, "api", f"news.{language}.json"), "w", encoding="utf-8") as out:
            json.dump(fill_in_site(cards[language], origin), out, indent=2, ensure_ascii=False)


if __name__ == "__main__":
    main()
