<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>GalleryGridView</name>
    <message numerus="yes">
        <source>Showing %n Cases</source>
        <translation>
            <numerusform>Showing %n Case</numerusform>
            <numerusform>Showing %n Cases</numerusform>
        </translation>
    </message>
</context>
</TS>
